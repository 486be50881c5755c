// A test stand-in for the services that hold idle inhibitions, where the
// real one cannot run in a test: logind on a private system bus, GNOME's
// session manager on a headless GNOME Shell's session bus (gnome-session
// needs a whole session). It answers what tilebounce-idle asks, from a
// file the test writes:
//   inhibit_service logind STATE   BlockInhibited is STATE's text
//   inhibit_service gnome STATE    InhibitedActions is STATE's number
// Once it owns its name it creates STATE.ready; a change of STATE is
// signalled as a change of the property. It ends on SIGTERM.
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string state_file;

std::string State() {
  std::ifstream in(state_file);
  std::ostringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

int BlockInhibited(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", State().c_str());
}

std::uint32_t Actions() { return static_cast<std::uint32_t>(std::strtoul(State().c_str(), nullptr, 10)); }

int InhibitedActions(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "u", Actions());
}

int IsInhibited(sd_bus_message* m, void*, sd_bus_error*) {
  std::uint32_t flags = 0;
  if (const int r = sd_bus_message_read(m, "u", &flags); r < 0) return r;
  return sd_bus_reply_method_return(m, "b", (Actions() & flags) != 0);
}

const sd_bus_vtable kLogind[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("BlockInhibited", "s", BlockInhibited, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_VTABLE_END};

const sd_bus_vtable kSessionManager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("InhibitedActions", "u", InhibitedActions, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_METHOD("IsInhibited", "u", "b", IsInhibited, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

}  // namespace

int main(int argc, char** argv) {
  const std::string role = argc == 3 ? argv[1] : "";
  if (role != "logind" && role != "gnome") {
    std::fputs("usage: inhibit_service logind|gnome STATE-FILE\n", stderr);
    return 2;
  }
  state_file = argv[2];
  const bool logind = role == "logind";
  sd_bus* bus = nullptr;
  if ((logind ? sd_bus_open_system(&bus) : sd_bus_open_user(&bus)) < 0) {
    std::fputs("inhibit_service: no bus\n", stderr);
    return 1;
  }
  sd_bus_slot* slot = nullptr;
  const int r = logind ? sd_bus_add_object_vtable(bus, &slot, "/org/freedesktop/login1",
                                                  "org.freedesktop.login1.Manager", kLogind, nullptr)
                       : sd_bus_add_object_vtable(bus, &slot, "/org/gnome/SessionManager",
                                                  "org.gnome.SessionManager", kSessionManager, nullptr);
  if (r < 0 || sd_bus_request_name(bus, logind ? "org.freedesktop.login1" : "org.gnome.SessionManager", 0) < 0) {
    std::fputs("inhibit_service: cannot serve\n", stderr);
    return 1;
  }
  std::ofstream(state_file + ".ready") << "ready\n";
  // The file is looked at ten times a second; a change is told to those
  // who listen, as the real services do.
  std::string last = State();
  for (;;) {
    const int p = sd_bus_process(bus, nullptr);
    if (p < 0) return 1;
    if (p > 0) continue;
    if (sd_bus_wait(bus, 100000) < 0) return 1;
    if (const std::string now = State(); now != last) {
      last = now;
      if (logind)
        sd_bus_emit_properties_changed(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                       "BlockInhibited", nullptr);
      else
        sd_bus_emit_properties_changed(bus, "/org/gnome/SessionManager", "org.gnome.SessionManager",
                                       "InhibitedActions", nullptr);
    }
  }
}

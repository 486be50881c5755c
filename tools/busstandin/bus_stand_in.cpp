// A test stand-in for the bus services that cannot run in a test. First
// those that hold idle inhibitions: logind on a private system bus, GNOME's
// session manager on a headless GNOME Shell's session bus (gnome-session
// needs a whole session), Plasma's power management (PowerDevil needs a
// whole Plasma session). It answers what tilebounce-idle asks, from a
// file the test writes:
//   bus_stand_in logind STATE   BlockInhibited is STATE's word without
//                                  "=" ("idle:sleep"); with "locked=1" the
//                                  session's LockedHint is true; each time
//                                  "lock=N" or "sleep=N" counts up, the
//                                  session is told Lock, or the manager
//                                  PrepareForSleep(true); with
//                                  "lock-when-asked=1", reading LockedHint
//                                  is answered after PrepareForSleep(false)
//                                  and Lock. Every caller's session is the
//                                  one session there is.
//   bus_stand_in gnome STATE    InhibitedActions is STATE's number
//   bus_stand_in plasma STATE   HasInhibition(types) is types & STATE
// and for another program's screen lock:
//   bus_stand_in gnome-lock STATE        org.gnome.ScreenSaver's and
//   bus_stand_in freedesktop-lock STATE  org.freedesktop.ScreenSaver's
//                                           GetActive is STATE ("1", "0");
//                                           the second takes the name
//                                           over, as a desktop's own
//                                           service does
// and, for desktop notifications where the real server does not run (a
// headless GNOME Shell serves none):
//   bus_stand_in notifications LOG   each Notify adds its summary to LOG
// and for the desktop portal's screenshots, answering as the state says:
//   bus_stand_in portal ANSWER       Screenshot is answered with the
//                                       response and "uri" ANSWER gives
//                                       ("1 file:///tmp/a.png")
// and for the session's systemd, which cannot run beside the test's
// private buses:
//   bus_stand_in systemd FOLDERS     StartTransientUnit(NAME, ...,
//                                       PIDs) makes NAME in each folder
//                                       that FOLDERS lists (one a line: the
//                                       user manager's app.slice on each
//                                       control-group hierarchy) and moves
//                                       the PIDs into it
// Once it owns its name it creates STATE.ready; a change of STATE is
// signalled as the real service signals it (a change of the property,
// Plasma's InhibitionsChanged, ActiveChanged). It ends on SIGTERM.
#include <sys/stat.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/bus_handles.h"

namespace {

std::string state_file;

// Each question answered is counted in STATE.answers, so that a test can
// tell whether tilebounce-idle asks again while nothing changed.
void Answered() {
  static long answers = 0;
  const std::string tmp = state_file + ".answers.new";
  std::ofstream(tmp) << ++answers << "\n";
  std::rename(tmp.c_str(), (state_file + ".answers").c_str());
}

std::string State() {
  std::ifstream in(state_file);
  std::ostringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// logind's state: its words "KEY=VALUE", and the one word without "=".
std::string LogindWord(const std::string& key) {
  std::istringstream words(State());
  for (std::string w; words >> w;) {
    const auto eq = w.find('=');
    if (key.empty() ? eq == std::string::npos : w.compare(0, eq, key) == 0 && eq == key.size())
      return key.empty() ? w : w.substr(eq + 1);
  }
  return "";
}

constexpr const char* kSessionPath = "/org/freedesktop/login1/session/_31";
bool locked_hint_set = false;  // by SetLockedHint, as a lock host does

int BlockInhibited(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  Answered();
  return sd_bus_message_append(reply, "s", LogindWord("").c_str());
}

// With "lock-when-asked=1", a caller that asks whether the session is
// locked is first told of a wake from sleep and then Lock: both come
// before the answer it waits for.
int LockedHint(sd_bus* bus, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  Answered();
  if (LogindWord("lock-when-asked") == "1") {
    sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", 0);
    sd_bus_emit_signal(bus, kSessionPath, "org.freedesktop.login1.Session", "Lock", "");
  }
  return sd_bus_message_append(reply, "b", LogindWord("locked") == "1" || locked_hint_set);
}

int SetLockedHint(sd_bus_message* m, void*, sd_bus_error*) {
  int locked = 0;
  if (const int r = sd_bus_message_read(m, "b", &locked); r < 0) return r;
  locked_hint_set = locked != 0;
  return sd_bus_reply_method_return(m, "");
}

// GetSession(s id) and GetSessionByPID(u pid) -> o
int GetSession(sd_bus_message* m, void*, sd_bus_error*) {
  Answered();
  return sd_bus_reply_method_return(m, "o", kSessionPath);
}

// Lock and PrepareForSleep(true), each time their count in the state goes
// up.
void EmitLogindSignals(sd_bus* bus) {
  static long locks = 0, sleeps = 0;
  const long lock = std::strtol(LogindWord("lock").c_str(), nullptr, 10);
  const long sleep_count = std::strtol(LogindWord("sleep").c_str(), nullptr, 10);
  for (; locks < lock; ++locks) sd_bus_emit_signal(bus, kSessionPath, "org.freedesktop.login1.Session", "Lock", "");
  for (; sleeps < sleep_count; ++sleeps)
    sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", 1);
}

std::uint32_t Actions() { return static_cast<std::uint32_t>(std::strtoul(State().c_str(), nullptr, 10)); }

int InhibitedActions(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  Answered();
  return sd_bus_message_append(reply, "u", Actions());
}

int IsInhibited(sd_bus_message* m, void*, sd_bus_error*) {
  std::uint32_t flags = 0;
  if (const int r = sd_bus_message_read(m, "u", &flags); r < 0) return r;
  Answered();
  return sd_bus_reply_method_return(m, "b", (Actions() & flags) != 0);
}

int HasInhibition(sd_bus_message* m, void*, sd_bus_error*) { return IsInhibited(m, nullptr, nullptr); }

const sd_bus_vtable kPolicyAgent[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("HasInhibition", "u", "b", HasInhibition, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("InhibitionsChanged", "a(ss)as", 0),
    SD_BUS_VTABLE_END};

int Notify(sd_bus_message* m, void*, sd_bus_error*) {
  const char* app = nullptr;
  std::uint32_t replaces = 0;
  const char* icon = nullptr;
  const char* summary = nullptr;
  if (const int r = sd_bus_message_read(m, "suss", &app, &replaces, &icon, &summary); r < 0) return r;
  std::ofstream(state_file, std::ios::app) << summary << "\n";
  static std::uint32_t id = 0;
  return sd_bus_reply_method_return(m, "u", ++id);
}

const sd_bus_vtable kNotifications[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", Notify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

// StartTransientUnit(s name, s mode, a(sv) properties, a(sa(sv)) aux) -> o job
int StartTransientUnit(sd_bus_message* m, void*, sd_bus_error* error) {
  const char* name = nullptr;
  const char* mode = nullptr;
  if (const int r = sd_bus_message_read(m, "ss", &name, &mode); r < 0) return r;
  std::vector<std::uint32_t> pids;
  if (const int r = sd_bus_message_enter_container(m, 'a', "(sv)"); r < 0) return r;
  while (sd_bus_message_enter_container(m, 'r', "sv") > 0) {
    const char* key = nullptr;
    if (const int r = sd_bus_message_read(m, "s", &key); r < 0) return r;
    if (std::string(key) == "PIDs") {
      const void* data = nullptr;
      std::size_t size = 0;
      if (sd_bus_message_enter_container(m, 'v', "au") < 0 || sd_bus_message_read_array(m, 'u', &data, &size) < 0 ||
          sd_bus_message_exit_container(m) < 0)
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "PIDs is not au");
      const auto* p = static_cast<const std::uint32_t*>(data);
      pids.assign(p, p + size / sizeof *p);
    } else if (const int r = sd_bus_message_skip(m, "v"); r < 0) {
      return r;
    }
    if (const int r = sd_bus_message_exit_container(m); r < 0) return r;
  }
  std::istringstream folders(State());
  for (std::string folder; std::getline(folders, folder);) {
    const std::string group = folder + "/" + name;
    mkdir(group.c_str(), 0755);
    for (const std::uint32_t pid : pids) {
      std::ofstream procs(group + "/cgroup.procs");
      procs << pid << std::flush;
      if (!procs) return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "cannot move the process");
    }
  }
  return sd_bus_reply_method_return(m, "o", "/org/freedesktop/systemd1/job/1");
}

const sd_bus_vtable kSystemd[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("StartTransientUnit", "ssa(sv)a(sa(sv))", "o", StartTransientUnit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

// Screenshot(s parent, a{sv} options) -> o request; the Response(u, a{sv})
// signal follows on the request's path, made of the caller's name and the
// "handle_token" option.
int Screenshot(sd_bus_message* m, void*, sd_bus_error*) {
  const char* parent = nullptr;
  if (const int r = sd_bus_message_read(m, "s", &parent); r < 0) return r;
  std::string token = "t";
  if (const int r = sd_bus_message_enter_container(m, 'a', "{sv}"); r < 0) return r;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (const int r = sd_bus_message_read(m, "s", &key); r < 0) return r;
    const char* value = nullptr;
    if (std::string(key) == "handle_token" && sd_bus_message_read(m, "v", "s", &value) >= 0)
      token = value;
    else if (const int r = sd_bus_message_skip(m, "v"); r < 0)
      return r;
    if (const int r = sd_bus_message_exit_container(m); r < 0) return r;
  }
  std::string sender = sd_bus_message_get_sender(m) + 1;
  for (char& c : sender)
    if (c == '.') c = '_';
  const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
  if (const int r = sd_bus_reply_method_return(m, "o", path.c_str()); r < 0) return r;
  std::istringstream answer(State());
  std::uint32_t response = 2;
  std::string uri;
  answer >> response >> uri;
  return sd_bus_emit_signal(sd_bus_message_get_bus(m), path.c_str(), "org.freedesktop.portal.Request", "Response",
                            "ua{sv}", response, 1, "uri", "s", uri.c_str());
}

const sd_bus_vtable kPortal[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Screenshot", "sa{sv}", "o", Screenshot, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

// GetActive() -> b, and ActiveChanged(b) when it changes.
int GetActive(sd_bus_message* m, void*, sd_bus_error*) {
  Answered();
  return sd_bus_reply_method_return(m, "b", State() == "1");
}

const sd_bus_vtable kScreenLock[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetActive", "", "b", GetActive, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("ActiveChanged", "b", 0),
    SD_BUS_VTABLE_END};

const sd_bus_vtable kLogind[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("BlockInhibited", "s", BlockInhibited, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_METHOD("GetSession", "s", "o", GetSession, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetSessionByPID", "u", "o", GetSession, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
    SD_BUS_VTABLE_END};

const sd_bus_vtable kLogindSession[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("LockedHint", "b", LockedHint, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_METHOD("SetLockedHint", "b", "", SetLockedHint, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("Lock", "", 0),
    SD_BUS_VTABLE_END};

const sd_bus_vtable kSessionManager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("InhibitedActions", "u", InhibitedActions, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_METHOD("IsInhibited", "u", "b", IsInhibited, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

}  // namespace

int main(int argc, char** argv) {
  struct Role {
    const char* name;
    const char* service;
    const char* path;
    const char* interface;
    const char* property;  // told changed when STATE changes, if any
    const sd_bus_vtable* vtable;
    std::uint64_t name_flags = 0;
  };
  static const Role kRoles[] = {
      {"logind", "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
       "BlockInhibited", kLogind},
      {"gnome", "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager",
       "InhibitedActions", kSessionManager},
      {"plasma", "org.kde.Solid.PowerManagement.PolicyAgent", "/org/kde/Solid/PowerManagement/PolicyAgent",
       "org.kde.Solid.PowerManagement.PolicyAgent", nullptr, kPolicyAgent},
      {"notifications", "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
       "org.freedesktop.Notifications", nullptr, kNotifications},
      {"portal", "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
       "org.freedesktop.portal.Screenshot", nullptr, kPortal},
      {"systemd", "org.freedesktop.systemd1", "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager", nullptr,
       kSystemd},
      {"gnome-lock", "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", nullptr, kScreenLock},
      {"freedesktop-lock", "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
       nullptr, kScreenLock, SD_BUS_NAME_REPLACE_EXISTING}};
  const Role* role = nullptr;
  for (const Role& r : kRoles)
    if (argc == 3 && std::string(argv[1]) == r.name) role = &r;
  if (role == nullptr) {
    std::fputs(
        "usage: bus_stand_in logind|gnome|plasma|notifications|portal|systemd|gnome-lock|freedesktop-lock "
        "STATE-FILE\n",
        stderr);
    return 2;
  }
  state_file = argv[2];
  const bool logind = role == &kRoles[0];
  const tb::BusPtr held = logind ? tb::OpenSystemBus() : tb::OpenUserBus();
  if (!held) {
    std::fputs("bus_stand_in: no bus\n", stderr);
    return 1;
  }
  sd_bus* bus = held.get();
  sd_bus_slot* raw = nullptr;
  sd_bus_slot* raw_session = nullptr;
  const int served = sd_bus_add_object_vtable(bus, &raw, role->path, role->interface, role->vtable, nullptr);
  const tb::SlotPtr slot(raw);
  const int session_served = logind ? sd_bus_add_object_vtable(bus, &raw_session, kSessionPath,
                                                               "org.freedesktop.login1.Session", kLogindSession, nullptr)
                                    : 0;
  const tb::SlotPtr session_slot(raw_session);
  if (served < 0 || session_served < 0 || sd_bus_request_name(bus, role->service, role->name_flags) < 0) {
    std::fputs("bus_stand_in: cannot serve\n", stderr);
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
      if (role->property != nullptr)
        sd_bus_emit_properties_changed(bus, role->path, role->interface, role->property, nullptr);
      if (logind) EmitLogindSignals(bus);
      if (role->vtable == kPolicyAgent)
        sd_bus_emit_signal(bus, role->path, role->interface, "InhibitionsChanged", "a(ss)as", 0, 0);
      if (role->vtable == kScreenLock)
        sd_bus_emit_signal(bus, role->path, role->interface, "ActiveChanged", "b", now == "1");
    }
  }
}

#include "idle_support.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tb::testsupport {

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void Write(const std::string& path, const std::string& text) {
  std::ofstream out(path + ".new");
  out << text << "\n";
  // Closing flushes the buffer, so a write that fails only then still shows in the stream's state,
  // and the rename is not tried.
  out.close();
  if (!out || std::rename((path + ".new").c_str(), path.c_str()) != 0)
    throw std::runtime_error("cannot write " + path);
}

}  // namespace

// A session bus as the machine's configuration makes one, that any user
// may join: a program under test may run as another user than the test.
PrivateBus::PrivateBus() : dir_(MakeTempDir("/tmp/tilebounce-bus-")), address_("unix:path=" + dir_ + "/bus") {
  const std::string config = dir_ + "/bus.conf";
  Write(config,
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><include>/usr/share/dbus-1/session.conf</include>"
        "<policy context=\"default\"><allow user=\"*\"/></policy></busconfig>");
  // With --nofork the daemon stays this object's own child, so killing the Process ends the bus
  // itself.
  daemon_ = std::make_unique<Process>(
      std::vector<std::string>{"dbus-daemon", "--nofork", "--config-file=" + config, "--address=" + address_},
      std::vector<std::string>{}, /*quiet=*/true);
  if (!WaitUntil([this] { return Exists(dir_ + "/bus"); }, Patience(), 10ms))
    throw std::runtime_error("the private bus did not start");
}

// The folder goes with what the services kept in it.
PrivateBus::~PrivateBus() {
  // The daemon is killed and reaped first, so it is not using the folder while that is being
  // removed. The error code keeps a failed removal from throwing out of the destructor.
  daemon_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

// Returns 0 too where the bus cannot be opened or refuses the call, so 0 alone does not prove that
// no rule matches. A rule counts once however often it holds `text`.
int MatchRulesNaming(const std::string& address, const std::string& text) {
  const BusPtr bus = OpenBusAt(address);
  if (!bus) return 0;
  int count = 0;
  sd_bus_message* reply = nullptr;
  const int called = sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus.Debug.Stats", "GetAllMatchRules", nullptr, &reply, "");
  const MessagePtr held(reply);
  // The reply maps each connection's name to its list of rules, hence an array of entries, each a
  // string and an array of strings.
  if (called >= 0 && sd_bus_message_enter_container(reply, 'a', "{sas}") >= 0) {
    while (sd_bus_message_enter_container(reply, 'e', "sas") > 0) {
      const char* name = nullptr;
      char** rules = nullptr;
      if (sd_bus_message_read(reply, "s", &name) < 0 || sd_bus_message_read_strv(reply, &rules) < 0) break;
      for (char** r = rules; r != nullptr && *r != nullptr; ++r) {
        if (std::string(*r).find(text) != std::string::npos) ++count;
        // sd_bus_message_read_strv hands over newly allocated strings and their array, so both are
        // freed here; `name` still belongs to the message.
        free(*r);
      }
      free(rules);
      sd_bus_message_exit_container(reply);
    }
  }
  return count;
}

ScreenSaverInhibitor::ScreenSaverInhibitor(const std::string& address, const std::string& path) : path_(path) {
  bus_ = OpenBusAt(address);
  sd_bus_message* raw = nullptr;
  // The && order matters: no call without a bus, and no cookie read from a call that failed. The
  // reply is wrapped before the throw, so it is released either way.
  const bool taken = bus_ &&
                     sd_bus_call_method(bus_.get(), "org.freedesktop.ScreenSaver", path_.c_str(),
                                        "org.freedesktop.ScreenSaver", "Inhibit", nullptr, &raw, "ss", "a film",
                                        "playing") >= 0 &&
                     sd_bus_message_read(raw, "u", &cookie_) >= 0;
  const MessagePtr reply(raw);
  if (!taken) throw std::runtime_error("org.freedesktop.ScreenSaver did not take the inhibition");
}

bool ScreenSaverInhibitor::Release() {
  return sd_bus_call_method(bus_.get(), "org.freedesktop.ScreenSaver", path_.c_str(), "org.freedesktop.ScreenSaver",
                            "UnInhibit", nullptr, nullptr, "u", cookie_) >= 0;
}

// Opens a connection of its own, so the service sees the holder's cookie come from a different
// sender.
bool UnInhibitAsAnotherProgram(const std::string& address, const ScreenSaverInhibitor& held) {
  const BusPtr bus = OpenBusAt(address);
  return bus && sd_bus_call_method(bus.get(), "org.freedesktop.ScreenSaver", held.Path().c_str(),
                                   "org.freedesktop.ScreenSaver", "UnInhibit", nullptr, nullptr, "u", held.Cookie()) >= 0;
}

BusStandIn::BusStandIn(const std::string& role, const std::string& dir,
                               const std::vector<std::string>& env, const std::string& state)
    : state_file_(dir + "/" + role + "-state") {
  // The state is written before the service starts, so it is there from the service's first look.
  Set(state);
  service_ = std::make_unique<Process>(
      std::vector<std::string>{TILEBOUNCE_BUS_STAND_IN, role, state_file_}, env, /*quiet=*/true);
  if (!WaitUntil([this] { return Exists(state_file_ + ".ready"); }, Patience(), 10ms))
    throw std::runtime_error("the " + role + " stand-in did not start serving");
}

// Written whole and moved into place: the service never reads half of it.
void BusStandIn::Set(const std::string& state) { Write(state_file_, state); }

// No file or an empty one counts as 0; a first line that does not begin with a number makes
// std::stol throw.
long BusStandIn::Answers() const {
  const std::vector<std::string> lines = ReadLines(state_file_ + ".answers");
  return lines.empty() ? 0 : std::stol(lines[0]);
}

std::vector<std::string> BusStandIn::Summaries() const {
  std::vector<std::string> lines = ReadLines(state_file_);
  // Write ends the text with a newline, so a state without text reads back as one empty line,
  // which must not count as a notice.
  std::erase(lines, std::string());
  return lines;
}

InhibitedRun RunIdleCompanionHeldBack(std::vector<std::string> idle_command, const std::vector<std::string>& env,
                                      int seconds, Ms hold, Ms slack, const std::function<void()>& release,
                                      const std::function<void()>& once_started) {
  InhibitedRun run;
  idle_command.push_back(std::to_string(seconds));
  Process idle(idle_command, env);
  if (once_started) once_started();
  const auto saver_started = [&idle] { return !ChildrenNamed(idle.Pid(), "tilebounce").empty(); };
  // Waits the whole of `hold` unless a saver starts sooner, in which case `release` is never
  // called. To tell anything, `hold` has to outlast the idle time: with 5 seconds, a hold of
  // 8000ms and a slack of 2000ms, the release comes after 8 s and the second wait lasts up to 7 s.
  run.started_while_held = WaitUntil(saver_started, hold, 50ms);
  if (run.started_while_held) return run;
  const auto released = std::chrono::steady_clock::now();  // no later than the release takes hold
  release();
  if (WaitUntil(saver_started, std::chrono::seconds(seconds) + slack, 10ms))
    run.started_after_release =
        std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - released);
  // The saver ends with the run, as it would at input.
  for (const pid_t saver : ChildrenNamed(idle.Pid(), "tilebounce")) kill(saver, SIGTERM);
  // Lets the savers end while their parent still runs, since `idle` is killed on return.
  WaitUntil([&idle] { return ChildrenNamed(idle.Pid(), "tilebounce").empty(); }, Patience());
  return run;
}

}  // namespace tb::testsupport

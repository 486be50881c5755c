#include "platform/wayland/snapshot/portal_screenshot.h"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/posix/bus_wait.h"
#include "platform/posix/process_support.h"
#include "platform/wayland/snapshot/own_scope.h"
#include "platform/wayland/snapshot/screenshot_file.h"

namespace tb::wl {

namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

// Response(u response, a{sv} results): 0 done, 1 cancelled by the user,
// 2 ended otherwise (a refusal among them); the results hold the picture's
// address under "uri".
int OnResponse(sd_bus_message* m, void* data, sd_bus_error*) noexcept {
  auto& a = *static_cast<PortalScreenShot::Answer*>(data);
  a.came = true;
  if (sd_bus_message_read(m, "u", &a.response) < 0) return 0;
  if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return 0;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(m, "s", &key) < 0) return 0;
    if (std::strcmp(key, "uri") == 0) {
      const char* uri = nullptr;
      if (sd_bus_message_read(m, "v", "s", &uri) < 0) return 0;
      a.uri = uri;
    } else if (sd_bus_message_skip(m, "v") < 0) {
      return 0;
    }
    if (sd_bus_message_exit_container(m) < 0) return 0;
  }
  return 0;
}

// The path the portal gives a request of ours with `token`: the caller's
// unique name without its colon, dots made underscores.
std::string RequestPath(const char* unique_name, const std::string& token) {
  std::string sender = unique_name[0] == ':' ? unique_name + 1 : unique_name;
  std::replace(sender.begin(), sender.end(), '.', '_');
  return std::string(kPath) + "/request/" + sender + "/" + token;
}

bool IsMissing(const sd_bus_error& e) {
  return sd_bus_error_has_names(&e, SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER,
                                SD_BUS_ERROR_UNKNOWN_METHOD, SD_BUS_ERROR_UNKNOWN_INTERFACE,
                                SD_BUS_ERROR_UNKNOWN_OBJECT, "org.freedesktop.DBus.Error.Spawn.ChildExited");
}

}  // namespace


PortalScreenShot::PortalScreenShot(Key, BusPtr bus) : bus_(std::move(bus)) {}
PortalScreenShot::~PortalScreenShot() = default;

std::unique_ptr<PortalScreenShot> PortalScreenShot::Open() {
  BusPtr bus = OpenUserBus();
  if (!bus) return nullptr;
  return std::make_unique<PortalScreenShot>(Key{}, std::move(bus));
}

PortalScreenShot::Result PortalScreenShot::Take(Nanos timeout, int interrupt) {
  Result result;
  const Nanos end = MonotonicNow() + timeout;
  std::timespec since{};
  clock_gettime(CLOCK_REALTIME, &since);
  Request request;
  if (!Ask(request, result)) return result;
  if (!Await(request, end, interrupt, result)) return result;
  if (request.answer.response != 0) {
    result.outcome = Outcome::kRefused;
    return result;
  }
  const auto file = PathOfFileUri(request.answer.uri);
  if (!file) {
    result.error = "the portal gave no local file";
    return result;
  }
  const auto bytes = TakeFile(*file, since, result.error);
  if (!bytes) return result;
  result.picture = DecodePng(*bytes, result.error);
  if (result.picture) result.outcome = Outcome::kTaken;
  return result;
}

// Listens for the answer on the request's own object.
bool PortalScreenShot::Listen(Request& request, std::string path, Result& result) {
  request.slot.reset();
  request.path = std::move(path);
  sd_bus_slot* slot = nullptr;
  if (sd_bus_match_signal(bus_.get(), &slot, nullptr, request.path.c_str(), kRequestInterface, "Response",
                          OnResponse, &request.answer) < 0) {
    result.error = "the session bus refused a match";
    return false;
  }
  request.slot.reset(slot);
  return true;
}

// Asks for a screenshot without a dialog. The answer comes as a signal on
// the request's own object: listened for before asking, so that it cannot
// come first.
bool PortalScreenShot::Ask(Request& request, Result& result) {
  sd_bus* bus = bus_.get();
  const char* unique = nullptr;
  if (sd_bus_get_unique_name(bus, &unique) < 0) {
    result.error = "the session bus did not answer";
    return false;
  }
  const std::string token = "tilebounce" + std::to_string(getpid()) + "_" + std::to_string(++requests_);
  if (!Listen(request, RequestPath(unique, token), result)) return false;
  LeaveOtherApplicationsScope(bus);

  BusError error;
  sd_bus_message* raw_reply = nullptr;
  sd_bus_set_method_call_timeout(bus, 25 * 1000 * 1000);  // the portal may need starting
  const int r = sd_bus_call_method(bus, kService, kPath, "org.freedesktop.portal.Screenshot", "Screenshot",
                                   error.get(), &raw_reply, "sa{sv}", "", 2, "handle_token", "s", token.c_str(),
                                   "interactive", "b", 0);
  const MessagePtr reply(raw_reply);
  if (r < 0) {
    result.outcome = IsMissing(*error) ? Outcome::kMissing : Outcome::kFailed;
    result.error = *error.Message() != '\0' ? error.Message() : std::strerror(-r);
    return false;
  }
  // An older portal may name the request otherwise.
  const char* handle = nullptr;
  if (sd_bus_message_read(reply.get(), "o", &handle) >= 0 && handle != request.path)
    return Listen(request, handle, result);
  return true;
}

// Waits for the answer until `end`, or until `interrupt` (if not -1) has
// something to read.
bool PortalScreenShot::Await(Request& request, Nanos end, int interrupt, Result& result) {
  sd_bus* bus = bus_.get();
  bool interrupted = false;
  while (!request.answer.came && !interrupted) {
    WaitSet stop;
    const std::size_t at = stop.Add(interrupt);
    const BusTurn turn = TurnBus(bus, end, stop);
    if (turn == BusTurn::kLost) {
      result.error = "lost the session bus";
      return false;
    }
    if (turn == BusTurn::kOver) break;
    interrupted = (stop.Came(at) & POLLIN) != 0;
  }
  if (request.answer.came) return true;
  // Nobody answered the portal's question: take it off the screen. (Sent
  // without waiting for the answer, which may take as long as the
  // question stays.)
  sd_bus_call_method_async(bus, nullptr, kService, request.path.c_str(), kRequestInterface, "Close", nullptr,
                           nullptr, "");
  sd_bus_flush(bus);
  if (interrupted)
    result.outcome = Outcome::kInterrupted;
  else
    result.error = "the portal did not answer in time";
  return false;
}

}  // namespace tb::wl

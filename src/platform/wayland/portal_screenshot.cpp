/*
 * Asks the desktop portal over the session bus for a picture of the screen and decodes the PNG it
 * leaves behind. Open connects; Take then does one request from start to end on the calling
 * thread. It subscribes to the request's Response signal, makes the Screenshot call, and runs the
 * bus until OnResponse has filled a local Answer, the time is up or the interrupt descriptor
 * becomes readable. The file named in the answer is then read and decoded, and an outcome or an
 * error text goes back in the Result.
 */
#include "platform/wayland/portal_screenshot.h"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/posix/process_support.h"
#include "platform/wayland/own_scope.h"
#include "platform/wayland/screenshot_file.h"

namespace tb::wl {

namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

struct SlotUnref {
  void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
struct MessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
// Frees only what the error holds, not the struct itself, so it can look after an sd_bus_error on
// the stack.
struct ErrorFree {
  void operator()(sd_bus_error* e) const { sd_bus_error_free(e); }
};

// The answer to one request.
struct Answer {
  bool came = false;
  // Starts as "ended otherwise", so an answer whose code can't be read counts as a refusal and not
  // as done.
  std::uint32_t response = 2;
  std::string uri;
};

// Response(u response, a{sv} results): 0 done, 1 cancelled by the user,
// 2 ended otherwise (a refusal among them); the results hold the picture's
// address under "uri".
int OnResponse(sd_bus_message* m, void* data, sd_bus_error*) noexcept {
  Answer& a = *static_cast<Answer*>(data);
  // Set before anything is parsed: even a malformed answer ends the wait in Take.
  a.came = true;
  if (sd_bus_message_read(m, "u", &a.response) < 0) return 0;
  if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return 0;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(m, "s", &key) < 0) return 0;
    if (std::strcmp(key, "uri") == 0) {
      const char* uri = nullptr;
      if (sd_bus_message_read(m, "v", "s", &uri) < 0) return 0;
      // Copied, because the string belongs to the message.
      a.uri = uri;
    } else if (sd_bus_message_skip(m, "v") < 0) {
      return 0;
    }
    // Leaving an entry fails unless it was read to its end, which is why the values of other keys
    // are skipped above.
    if (sd_bus_message_exit_container(m) < 0) return 0;
  }
  return 0;
}

// The path the portal gives a request of ours with `token`: the caller's
// unique name without its colon, dots made underscores.
std::string RequestPath(const char* unique_name, const std::string& token) {
  // For example, ":1.42" with token "tilebounce7_1" gives
  // "/org/freedesktop/portal/desktop/request/1_42/tilebounce7_1".
  std::string sender = unique_name[0] == ':' ? unique_name + 1 : unique_name;
  std::replace(sender.begin(), sender.end(), '.', '_');
  return std::string(kPath) + "/request/" + sender + "/" + token;
}

// Tells a desktop with no portal, or one without this method, from a portal that is there but
// failed the call.
bool IsMissing(const sd_bus_error& e) {
  return sd_bus_error_has_names(&e, SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER,
                                SD_BUS_ERROR_UNKNOWN_METHOD, SD_BUS_ERROR_UNKNOWN_INTERFACE,
                                SD_BUS_ERROR_UNKNOWN_OBJECT, "org.freedesktop.DBus.Error.Spawn.ChildExited");
}

}  // namespace


PortalScreenShot::PortalScreenShot(Key, sd_bus* bus) : bus_(bus) {}
PortalScreenShot::~PortalScreenShot() = default;

std::unique_ptr<PortalScreenShot> PortalScreenShot::Open() {
  sd_bus* raw = nullptr;
  if (sd_bus_open_user(&raw) < 0) return nullptr;
  return std::make_unique<PortalScreenShot>(Key{}, raw);
}

PortalScreenShot::Result PortalScreenShot::Take(Nanos timeout, int interrupt) {
  Result result;
  sd_bus* bus = bus_.get();
  const char* unique = nullptr;
  if (sd_bus_get_unique_name(bus, &unique) < 0) {
    result.error = "the session bus did not answer";
    return result;
  }
  // The answer comes as a signal on the request's own object: listened for
  // before asking, so that it cannot come first.
  const std::string token = "tilebounce" + std::to_string(getpid()) + "_" + std::to_string(++requests_);
  // The counter in the token gives each Take on this connection a path of its own, so a late
  // answer to an earlier request doesn't match.
  std::string path = RequestPath(unique, token);
  Answer answer;
  sd_bus_slot* raw_slot = nullptr;
  if (sd_bus_match_signal(bus, &raw_slot, nullptr, path.c_str(), kRequestInterface, "Response", OnResponse,
                          &answer) < 0) {
    result.error = "the session bus refused a match";
    return result;
  }
  // Declared after the answer, so it is destroyed first: no match is left pointing at an Answer
  // that is gone.
  std::unique_ptr<sd_bus_slot, SlotUnref> slot(raw_slot);
  LeaveOtherApplicationsScope(bus);

  // Read before the portal is asked, so it marks a moment before the picture was made. The
  // deadline uses the monotonic clock instead, which setting the time doesn't move.
  std::timespec since{};
  clock_gettime(CLOCK_REALTIME, &since);
  const Nanos end = MonotonicNow() + timeout;
  sd_bus_error raw_error = SD_BUS_ERROR_NULL;
  std::unique_ptr<sd_bus_error, ErrorFree> error(&raw_error);
  sd_bus_message* raw_reply = nullptr;
  // In microseconds, so 25 seconds; the deadline is already fixed, so time spent in this call
  // counts against it.
  sd_bus_set_method_call_timeout(bus, 25 * 1000 * 1000);  // the portal may need starting
  const int r = sd_bus_call_method(bus, kService, kPath, "org.freedesktop.portal.Screenshot", "Screenshot",
                                   &raw_error, &raw_reply, "sa{sv}", "", 2, "handle_token", "s", token.c_str(),
                                   "interactive", "b", 0);
  std::unique_ptr<sd_bus_message, MessageUnref> reply(raw_reply);
  if (r < 0) {
    result.outcome = IsMissing(raw_error) ? Outcome::kMissing : Outcome::kFailed;
    result.error = raw_error.message != nullptr ? raw_error.message : std::strerror(-r);
    return result;
  }
  // An older portal may name the request otherwise.
  const char* handle = nullptr;
  if (sd_bus_message_read(reply.get(), "o", &handle) >= 0 && handle != path) {
    // The Close call further down goes to this path too, so it has to follow the portal's handle.
    path = handle;
    slot.reset();
    if (sd_bus_match_signal(bus, &raw_slot, nullptr, path.c_str(), kRequestInterface, "Response", OnResponse,
                            &answer) < 0) {
      result.error = "the session bus refused a match";
      return result;
    }
    slot.reset(raw_slot);
  }

  bool interrupted = false;
  while (!answer.came && !interrupted) {
    const int p = sd_bus_process(bus, nullptr);
    if (p < 0) {
      result.error = "lost the session bus";
      return result;
    }
    // Each call handles at most one message, so the queue is emptied before sleeping in poll.
    if (p > 0) continue;
    const Nanos left = end - MonotonicNow();
    if (left <= 0) break;
    pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0}, {interrupt, POLLIN, 0}};
    // Rounded up: with 0.4 ms left this gives 1 ms, where 0 would spin. The cap of 1000 keeps the
    // value within an int.
    int ms = static_cast<int>(std::min<Nanos>(left / kMillisecond + 1, 1000));
    if (std::uint64_t at = 0; sd_bus_get_timeout(bus, &at) >= 0 && at != UINT64_MAX) {
      // sd-bus gives its own next deadline as an absolute monotonic time in microseconds; one
      // already past becomes a wait of 0.
      const Nanos due = static_cast<Nanos>(at) * 1000 - MonotonicNow();
      ms = std::min(ms, static_cast<int>(std::max<Nanos>(due / kMillisecond, 0)));
    }
    if (poll(fds, interrupt >= 0 ? 2 : 1, ms) > 0 && (fds[1].revents & POLLIN) != 0) interrupted = true;
  }
  if (!answer.came) {
    // Nobody answered the portal's question: take it off the screen. (Sent
    // without waiting for the answer, which may take as long as the
    // question stays.)
    sd_bus_call_method_async(bus, nullptr, kService, path.c_str(), kRequestInterface, "Close", nullptr, nullptr, "");
    // Nothing runs the bus after this return, so the queued Close is pushed out now.
    sd_bus_flush(bus);
    if (interrupted)
      result.outcome = Outcome::kInterrupted;
    else
      result.error = "the portal did not answer in time";
    return result;
  }
  if (answer.response != 0) {
    result.outcome = Outcome::kRefused;
    return result;
  }
  const auto file = PathOfFileUri(answer.uri);
  if (!file) {
    result.error = "the portal gave no local file";
    return result;
  }
  const auto bytes = TakeFile(*file, since, result.error);
  if (!bytes) return result;
  result.picture = DecodePng(*bytes, result.error);
  // Set only once the picture is decoded; until then a failure shows in the error text.
  if (result.picture) result.outcome = Outcome::kTaken;
  return result;
}

}  // namespace tb::wl

/*
 * Gets pictures of screens from KWin over the session bus, with one pipe for each picture. Ask
 * sends an asynchronous call per screen and returns without waiting; Collect then turns the bus
 * and polls the pipes until each Shot has its answer and its bytes, or the time is up. OnReply
 * takes the answer and ReadPipe the bytes, in whichever order they come, and the two meet in the
 * Shot they share. PictureOf checks a finished Shot and makes a RawPicture of it.
 */
#include "platform/wayland/snapshot/kwin_screenshot.h"

#include <fcntl.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "forms/image_size.h"
#include "platform/posix/bus_names.h"
#include "platform/posix/bus_wait.h"
#include "platform/posix/process_support.h"
#include "platform/posix/unique_fd.h"

namespace tb::wl {

namespace {

constexpr const char* kService = "org.kde.KWin.ScreenShot2";
constexpr const char* kPath = "/org/kde/KWin/ScreenShot2";
constexpr const char* kInterface = "org.kde.KWin.ScreenShot2";
constexpr const char* kNotAuthorized = "org.kde.KWin.ScreenShot2.Error.NoAuthorized";

// QImage's names for the 32-bit layouts KWin writes.
enum QImageFormat : std::uint32_t {
  kRGB32 = 4,
  kARGB32 = 5,
  kARGB32Premultiplied = 6,
  kRGBX8888 = 16,
  kRGBA8888 = 17,
  kRGBA8888Premultiplied = 18,
};

// One output's picture, from request to result.
struct Shot {
  UniqueFd pipe;  // our end
  // Owns the pending call: until it is released, OnReply may still be called with this Shot's
  // address.
  SlotPtr slot;
  bool replied = false;
  bool written = false;  // KWin closed its end
  std::string error_name, error_message;
  std::string type = "raw";
  std::uint32_t width = 0, height = 0, stride = 0, format = 0;
  std::vector<std::uint8_t> data;
  std::size_t used = 0;      // bytes of `data` read
  std::size_t expected = 0;  // the picture's bytes, once told

  // Answer and bytes come by separate ways, so both are awaited. After an error the end of the
  // pipe no longer matters, but the answer does.
  bool Done() const { return replied && (written || !error_name.empty()); }
};

// The results' vardict: the picture's size, row length and layout.
int ReadResults(sd_bus_message* m, Shot& s) {
  int r = sd_bus_message_enter_container(m, 'a', "{sv}");
  if (r < 0) return r;
  // Entering gives a positive number for an entry, 0 at the end of the array and a negative errno
  // on failure, so r is looked at again after the loop. A key that never comes leaves its field
  // alone: a missing format stays 0, which PictureOf refuses.
  while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
    const char* key = nullptr;
    if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
    const auto number = [m](std::uint32_t& out) { return sd_bus_message_read(m, "v", "u", &out); };
    if (std::strcmp(key, "width") == 0) {
      r = number(s.width);
    } else if (std::strcmp(key, "height") == 0) {
      r = number(s.height);
    } else if (std::strcmp(key, "stride") == 0) {
      r = number(s.stride);
    } else if (std::strcmp(key, "format") == 0) {
      r = number(s.format);
    } else if (std::strcmp(key, "type") == 0) {
      const char* type = nullptr;
      r = sd_bus_message_read(m, "v", "s", &type);
      // The string belongs to the message, so the Shot takes a copy.
      if (r >= 0) s.type = type;
    } else {
      r = sd_bus_message_skip(m, "v");
    }
    if (r < 0) return r;
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

int OnReply(sd_bus_message* m, void* data, sd_bus_error*) noexcept {
  Shot& s = *static_cast<Shot*>(data);
  s.replied = true;
  // A call that timed out arrives here too, as an error that sd-bus makes itself.
  if (const sd_bus_error* e = sd_bus_message_get_error(m); e != nullptr) {
    s.error_name = e->name != nullptr ? e->name : "an error";
    s.error_message = e->message != nullptr ? e->message : "";
  } else if (ReadResults(m, s) < 0) {
    s.error_name = "an answer that could not be read";
  } else if (const auto bytes = ImageBytes(s.width, s.height, s.stride); bytes && *bytes >= s.used) {
    // Bytes read before the answer stay at the front of the buffer. With 3,145,728 read and
    // 8,294,400 told, the buffer becomes 8,294,400 long and reading goes on at offset 3,145,728.
    // Where the told size is less than what was read, `expected` stays 0 and ReadPipe goes on by
    // chunks.
    s.expected = *bytes;
    s.data.resize(*bytes);
  }
  return 0;
}

// Reads what KWin has written so far; notes when it closed its end. Once
// the answer has told the picture's size, the bytes go straight into a
// buffer of that size: growing one as they come would copy a picture of
// tens of megabytes, and hold two of them at once.
void ReadPipe(Shot& s) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  for (;;) {
    // A full buffer means one of two things: the size is not known yet and the buffer must grow,
    // or the known size is reached and only the end of the pipe is left to read.
    const bool full = s.used == s.data.size();
    if (full && s.expected == 0) {
      if (s.used >= static_cast<std::size_t>(kMaxImageBytes)) {  // more than any picture
        s.written = true;
        s.error_name = "a picture larger than any screen";
        return;
      }
      s.data.resize(s.used + kChunk);
    }
    std::uint8_t beyond[64];  // where the end of the pipe is read, once the picture is whole
    std::uint8_t* to = full && s.expected != 0 ? beyond : s.data.data() + s.used;
    const std::size_t room = to == beyond ? sizeof beyond : std::min(s.data.size() - s.used, kChunk);
    const ssize_t n = read(s.pipe.get(), to, room);
    if (n > 0 && to == beyond) {
      s.written = true;
      s.error_name = "a picture longer than described";
      return;
    }
    if (n > 0) {
      s.used += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // 0 means the writing end is closed. EAGAIN means the pipe is empty for now, and Collect polls
    // it again. Other errors count as the end, and PictureOf judges what came.
    if (n == 0 || errno != EAGAIN) s.written = true;
    return;
  }
}

// The picture KWin described and wrote, if it is whole and of a layout we read.
std::optional<RawPicture> PictureOf(Shot& s, std::string& error) {
  const auto fail = [&](const std::string& why) -> std::optional<RawPicture> {
    // Collect passes the same `error` for all its shots, so the first failure is the one told.
    if (error.empty()) error = why;
    return std::nullopt;
  };
  if (!s.error_name.empty())
    return fail(s.error_name + (s.error_message.empty() ? "" : ": " + s.error_message));
  const bool plain = s.format == kRGB32 || s.format == kARGB32 || s.format == kARGB32Premultiplied;
  const bool swapped = s.format == kRGBX8888 || s.format == kRGBA8888 || s.format == kRGBA8888Premultiplied;
  if (s.type != "raw" || (!plain && !swapped))
    return fail("a picture of a kind not read here (" + s.type + ", format " + std::to_string(s.format) + ")");
  const auto bytes = ImageBytes(s.width, s.height, s.stride);
  // Each pixel takes four bytes: a row 1920 wide needs a stride of at least 7680, and padding
  // beyond that is fine.
  if (!bytes || s.stride < s.width * 4 || s.used < *bytes) return fail("a picture cut short");
  // A buffer grown by chunks can be longer than what was read. The bytes are then moved out, so a
  // request yields its pictures only once.
  s.data.resize(s.used);
  RawPicture p;
  p.bytes = std::move(s.data);
  p.width = static_cast<int>(s.width);
  p.height = static_cast<int>(s.height);
  p.stride = static_cast<int>(s.stride);
  p.swap_red_blue = swapped;
  return p;
}

}  // namespace

class KWinScreenShot::Request {
 public:
  // Held by pointer because OnReply keeps a Shot's address, which must not change as the vector
  // grows.
  std::vector<std::unique_ptr<Shot>> shots;
};


KWinScreenShot::KWinScreenShot(Key, BusPtr bus) : bus_(std::move(bus)) {}
KWinScreenShot::~KWinScreenShot() = default;

std::unique_ptr<KWinScreenShot> KWinScreenShot::Find() {
  BusPtr opened = OpenUserBus();
  if (!opened) return nullptr;
  auto kwin = std::make_unique<KWinScreenShot>(Key{}, std::move(opened));
  sd_bus* bus = kwin->bus_.get();
  // In microseconds, so two seconds; set before the first call on this connection, the question
  // below.
  sd_bus_set_method_call_timeout(bus, 2 * 1000 * 1000);
  if (!BusNameHasOwner(bus, kService)) return nullptr;
  return kwin;
}

bool KWinScreenShot::KWinRuns() {
  const BusPtr bus = OpenUserBus();
  return bus && BusNameHasOwner(bus.get(), "org.kde.KWin");
}

// Sends one capture call: `method` with the arguments `append` adds before
// the options and our pipe's other end.
void KWinScreenShot::Send(Request& request, const char* method,
                          const std::function<int(sd_bus_message*)>& append) {
  auto shot = std::make_unique<Shot>();
  Shot* s = shot.get();
  // Stored before anything can fail, so that a failed request still has its place and the pictures
  // stay in the order of the screens.
  request.shots.push_back(std::move(shot));
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    // Finished on both counts, so Collect neither waits for this Shot nor polls a pipe it does not
    // have.
    s->replied = s->written = true;
    s->error_name = std::string("no pipe: ") + std::strerror(errno);
    return;
  }
  s->pipe = UniqueFd(fds[0]);
  // Closed when Send returns. Left open here, it would keep the pipe from ever reporting its end
  // to ReadPipe.
  const UniqueFd kwin_end(fds[1]);  // the message carries a copy of its own
  // ReadPipe reads until EAGAIN and would block without this. The flag is set on our end only;
  // KWin's writes still block when the pipe is full.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);  // fewer, larger reads; a refusal is harmless
  sd_bus_message* m = nullptr;
  int r = sd_bus_message_new_method_call(bus_.get(), &m, kService, kPath, kInterface, method);
  const MessagePtr call(m);
  if (r >= 0) r = append(m);
  if (r >= 0) r = sd_bus_message_append(m, "a{sv}h", 1, "native-resolution", "b", 1, kwin_end.get());
  sd_bus_slot* slot = nullptr;
  // Five seconds, counted from this call and not from Collect. The slot keeps the call
  // cancellable.
  if (r >= 0) r = sd_bus_call_async(bus_.get(), &slot, m, OnReply, s, 5 * 1000 * 1000);
  s->slot.reset(slot);
  if (r < 0) {
    s->replied = s->written = true;
    s->error_name = std::string("the request could not be sent: ") + std::strerror(-r);
  }
}

KWinScreenShot::RequestPtr KWinScreenShot::Ask(const std::vector<std::string>& screens) {
  auto request = std::make_shared<Request>();
  for (const std::string& screen : screens)
    Send(*request, "CaptureScreen", [&screen](sd_bus_message* m) { return sd_bus_message_append(m, "s", screen.c_str()); });
  // Sends what is still queued, as the bus may not be turned again until Collect.
  sd_bus_flush(bus_.get());
  return request;
}

KWinScreenShot::Result KWinScreenShot::Collect(Request& request, Nanos timeout) {
  auto& shots = request.shots;
  sd_bus* bus = bus_.get();
  const Nanos end = MonotonicNow() + timeout;
  bool bus_failed = false;
  const auto all_done = [&shots] {
    return std::all_of(shots.begin(), shots.end(), [](const auto& s) { return s->Done(); });
  };
  while (!all_done()) {
    // Built anew each turn, since finished pipes drop out. `reading` is filled in step with it, so
    // index i means the same Shot in both.
    WaitSet pipes;
    std::vector<Shot*> reading;
    for (const auto& shot : shots) {
      if (shot->written) continue;
      pipes.Add(shot->pipe.get());
      reading.push_back(shot.get());
    }
    const BusTurn turn = TurnBus(bus, end, pipes);
    if (turn == BusTurn::kLost) bus_failed = true;
    // Shots already done still give their pictures below.
    if (turn == BusTurn::kLost || turn == BusTurn::kOver) break;
    for (std::size_t i = 0; i < reading.size(); ++i)
      if (pipes.Came(i) != 0) ReadPipe(*reading[i]);
  }

  Result result;
  if (bus_failed) result.error = "lost the session bus";
  for (const auto& s : shots) {
    if (s->error_name == kNotAuthorized) result.refused = true;
    if (!s->Done() && result.error.empty()) result.error = "KWin did not answer in time";
    // A Shot that is not done leaves an empty place, so index i remains the i-th screen asked for.
    result.pictures.push_back(s->Done() ? PictureOf(*s, result.error) : std::nullopt);
  }
  return result;
}

}  // namespace tb::wl

#include "screen_readback.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tb::wlsupport {

using namespace tb::testsupport;

namespace {

// What KWin tells of the picture it writes.
struct Described {
  std::string type;
  std::uint32_t width = 0, height = 0, stride = 0, format = 0;
};

bool ReadDescription(sd_bus_message* reply, Described& d) {
  if (sd_bus_message_enter_container(reply, 'a', "{sv}") < 0) return false;
  while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(reply, "s", &key) < 0) return false;
    const std::string k = key;
    std::uint32_t* number = k == "width" ? &d.width : k == "height" ? &d.height : k == "stride" ? &d.stride
                          : k == "format" ? &d.format : nullptr;
    int r;
    if (number != nullptr) {
      r = sd_bus_message_read(reply, "v", "u", number);
    } else if (k == "type") {
      const char* type = nullptr;
      r = sd_bus_message_read(reply, "v", "s", &type);
      if (r >= 0) d.type = type;
    } else {
      r = sd_bus_message_skip(reply, "v");
    }
    if (r < 0 || sd_bus_message_exit_container(reply) < 0) return false;
  }
  return sd_bus_message_exit_container(reply) >= 0;
}

}  // namespace

namespace {

// A capture call to KWin's ScreenShot2 interface, `call` sending it with
// the write end of the picture's pipe. KWin answers first and writes the
// picture into the pipe after, so the pipe is read to its end by a thread
// of its own meanwhile.
std::optional<Capture> KWinCapture(const std::function<int(int fd, sd_bus_message** reply)>& call) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);  // KWin writes a picture in fewer, larger steps
  std::vector<std::uint8_t> bytes;
  std::thread reader([fd = fds[0], &bytes] {
    std::vector<std::uint8_t> chunk(1 << 20);
    ssize_t n;
    while ((n = read(fd, chunk.data(), chunk.size())) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    close(fd);
  });
  sd_bus_message* raw = nullptr;
  const int r = call(fds[1], &raw);
  const MessagePtr reply(raw);
  close(fds[1]);  // the call carried a copy of its own, which KWin closes when done
  reader.join();
  Described d;
  if (r < 0 || !ReadDescription(reply.get(), d) || d.type != "raw") return std::nullopt;
  // QImage's 32-bit layouts: RGB32 and ARGB32 (4, 5, 6) are 0xAARRGGBB
  // words, so blue comes first in memory; RGBX8888 and RGBA8888 (16, 17,
  // 18) are bytes in the order red, green, blue.
  const bool blue_first = d.format >= 4 && d.format <= 6;
  if (!blue_first && (d.format < 16 || d.format > 18)) return std::nullopt;
  if (d.stride < d.width * 4 || bytes.size() < std::size_t{d.stride} * d.height) return std::nullopt;
  std::vector<unsigned> pixels;
  pixels.reserve(std::size_t{d.width} * d.height);
  for (std::uint32_t y = 0; y < d.height; ++y) {
    for (std::uint32_t x = 0; x < d.width; ++x) {
      const std::uint8_t* p = bytes.data() + std::size_t{y} * d.stride + std::size_t{x} * 4;
      const unsigned red = blue_first ? p[2] : p[0], blue = blue_first ? p[0] : p[2];
      pixels.push_back(red << 16 | unsigned{p[1]} << 8 | blue);
    }
  }
  return Capture(static_cast<int>(d.width), static_cast<int>(d.height), std::move(pixels));
}

constexpr const char* kKWinShots = "org.kde.KWin.ScreenShot2";
constexpr const char* kKWinShotsPath = "/org/kde/KWin/ScreenShot2";

}  // namespace

std::optional<Capture> KWinScreen(sd_bus* bus, const std::string& screen) {
  return KWinCapture([&](int fd, sd_bus_message** reply) {
    return sd_bus_call_method(bus, kKWinShots, kKWinShotsPath, kKWinShots, "CaptureScreen", nullptr, reply,
                              "sa{sv}h", screen.c_str(), 1, "native-resolution", "b", 1, fd);
  });
}

std::optional<Capture> KWinArea(sd_bus* bus, int x, int y, int w, int h) {
  return KWinCapture([&](int fd, sd_bus_message** reply) {
    return sd_bus_call_method(bus, kKWinShots, kKWinShotsPath, kKWinShots, "CaptureArea", nullptr, reply,
                              "iiuua{sv}h", x, y, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 1,
                              "native-resolution", "b", 1, fd);
  });
}

std::optional<Capture> ReadPng(const std::string& path) {
  const std::string ppm = path + ".ppm";
  Process convert({"convert", path, "-depth", "8", "-type", "TrueColor", "ppm:" + ppm}, {},
                         /*quiet=*/true);
  if (convert.WaitExit(std::chrono::seconds(20)) != 0) return std::nullopt;
  auto picture = ReadPpm(ppm);
  std::filesystem::remove(ppm);
  return picture;
}

}  // namespace tb::wlsupport

/*
 * Turns a file URI into the pixels of the picture it names, in three steps that share no state.
 * The URI is decoded to a path, the file there is read whole and perhaps unlinked, and the bytes
 * are decoded as PNG into 32-bit rows. Each step returns nullopt on failure; the last two also set
 * the error text.
 */
#include "platform/wayland/snapshot/screenshot_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "forms/image_size.h"
#include "platform/posix/unique_fd.h"

namespace tb::wl {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A file's change time may read a little earlier than the clock did just
// before the file was written (the kernel stamps files from a coarser
// clock), and some file systems keep whole seconds only.
constexpr std::time_t kStampSlack = 2;

// Compares whole seconds only: with `since` at 100 s, a file stamped 99 passes (101 > 100) and one
// stamped 98 does not.
bool WrittenSince(const struct stat& st, std::timespec since) {
  return st.st_mtim.tv_sec + kStampSlack > since.tv_sec;
}

}  // namespace

std::optional<std::string> PathOfFileUri(const std::string& uri) {
  std::string rest;
  if (uri.rfind("file:///", 0) == 0) {
    // Drops the scheme and host but keeps the slash that starts the path, so the result is
    // absolute.
    rest = uri.substr(7);
  } else if (uri.rfind("file://localhost/", 0) == 0) {
    rest = uri.substr(16);
  } else {
    return std::nullopt;
  }
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // Both digits must lie inside the string: "%20" gives 2 * 16 + 0 = 32, a space, while a
    // trailing "%2" leaves -1 and is refused.
    const int hi = i + 2 < rest.size() ? HexDigit(rest[i + 1]) : -1;
    const int lo = i + 2 < rest.size() ? HexDigit(rest[i + 2]) : -1;
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    path += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // An unescaped NUL would cut the path short at c_str(), and another file would be opened.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

std::optional<std::vector<std::uint8_t>> TakeFile(const std::string& path, std::timespec since,
                                                  std::string& error) {
  // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular-file check below then
  // turns away.
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    error = std::string("cannot open the picture: ") + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st{};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "the picture is not a regular file";
    return std::nullopt;
  }
  if (st.st_size <= 0 || st.st_size > kMaxImageBytes) {
    error = "the picture file has no size we can hold";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t used = 0;
  // A file that shrank meanwhile ends the loop early, and only the bytes read are kept.
  while (used < bytes.size()) {
    const ssize_t n = read(fd.get(), bytes.data() + used, bytes.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += static_cast<std::size_t>(n);
  }
  bytes.resize(used);
  // Removed only if the name still leads to the file we read.
  struct stat named{};
  if (st.st_uid == geteuid() && WrittenSince(st, since) && lstat(path.c_str(), &named) == 0 &&
      named.st_dev == st.st_dev && named.st_ino == st.st_ino)
    unlink(path.c_str());
  return bytes;
}

std::optional<RawPicture> DecodePng(const std::vector<std::uint8_t>& bytes, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    error = std::string("the picture is not a PNG file we read: ") + image.message;
    return std::nullopt;
  }
  // Little-endian 0xAARRGGBB pixels are B, G, R, A in memory.
  image.format = PNG_FORMAT_BGRA;
  // The size is checked before the casts to int and the allocation, since the dimensions come from
  // the file's header.
  const auto size = ImageBytes(image.width, image.height);
  if (!size) {
    png_image_free(&image);
    error = "the picture is larger than any screen";
    return std::nullopt;
  }
  RawPicture p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.stride = p.width * 4;
  p.bytes.resize(*size);
  if (!png_image_finish_read(&image, nullptr, p.bytes.data(), p.stride, nullptr)) {
    error = std::string("the picture could not be decoded: ") + image.message;
    png_image_free(&image);
    return std::nullopt;
  }
  return p;
}

}  // namespace tb::wl

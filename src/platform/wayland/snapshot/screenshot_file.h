#pragma once
// The picture file a screenshot service wrote for us: read into memory,
// decoded, and removed, so that no picture of the user's screen stays on
// disk.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/wayland/snapshot/raw_picture.h"

namespace tb::wl {

// The local path a file: URI names ("file:///a/b%20c.png" gives
// "/a/b c.png"); nullopt for any other kind of address or a malformed one.
std::optional<std::string> PathOfFileUri(const std::string& uri);

// Reads the regular file at `path` (never through a symbolic link) and
// removes it when it is ours: owned by this user and written no earlier
// than `since`. A file that is not ours (one the user kept, say) is read
// but left alone. nullopt, with `error` set, if it cannot be read.
std::optional<std::vector<std::uint8_t>> TakeFile(const std::string& path, std::timespec since,
                                                  std::string& error);

// The PNG picture in `bytes`, as 0xAARRGGBB pixels; nullopt, with `error`
// set, when it is not a PNG picture we can hold.
std::optional<RawPicture> DecodePng(const std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace tb::wl

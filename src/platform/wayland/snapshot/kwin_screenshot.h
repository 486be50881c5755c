#pragma once
// KWin's screenshot interface on the session bus (org.kde.KWin.ScreenShot2):
// the picture of each output, at its native resolution, which KWin writes
// into a pipe we hand it. KWin serves it only to a program that an
// installed .desktop file names (X-KDE-DBUS-Restricted-Interfaces), with
// Exec= the very path of the running binary.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/clock.h"
#include "platform/posix/bus_names.h"
#include "platform/wayland/snapshot/raw_picture.h"

struct sd_bus_message;

namespace tb::wl {

class KWinScreenShot {
 public:
  // The interface on the session bus; nullptr when there is no session
  // bus or nobody serves the interface on it.
  static std::unique_ptr<KWinScreenShot> Find();
  // Whether KWin itself is on the session bus (where Find found no
  // screenshot interface, KWin serves none: it does only while it
  // composites with OpenGL).
  static bool KWinRuns();
  // Made only by Find.
  class Key {
    friend class KWinScreenShot;
    Key() = default;
  };
  KWinScreenShot(Key, BusPtr bus);
  ~KWinScreenShot();
  KWinScreenShot(const KWinScreenShot&) = delete;
  KWinScreenShot& operator=(const KWinScreenShot&) = delete;

  // Pictures asked for and on their way.
  // (Shared, so that its holders need not know what it holds.)
  class Request;
  using RequestPtr = std::shared_ptr<Request>;
  // Asks for the pictures of the outputs named (as the compositor names
  // them: "Virtual-1", "DP-2"), all at once; KWin readies them while the
  // caller goes on.
  RequestPtr Ask(const std::vector<std::string>& screens);

  struct Result {
    std::vector<std::optional<RawPicture>> pictures;  // by the screens asked for
    bool refused = false;  // KWin does not serve this program
    std::string error;     // the first failure, in a few words; empty if none
  };
  // Waits up to `timeout` for every picture asked for.
  Result Collect(Request& request, Nanos timeout);

 private:
  void Send(Request& request, const char* method, const std::function<int(sd_bus_message*)>& append);
  BusPtr bus_;
};

}  // namespace tb::wl

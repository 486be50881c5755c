#pragma once
// The desktop portal's screenshot interface on the session bus
// (org.freedesktop.portal.Screenshot), the way to the screen's pixels on
// GNOME: asked without a dialog, the portal writes the whole screen to a
// PNG file and answers with its address. The first time, GNOME asks the
// user whether programs may take screenshots; the answer is kept.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "forms/clock.h"
#include "platform/posix/bus_names.h"
#include "platform/wayland/snapshot/raw_picture.h"


namespace tb::wl {

class PortalScreenShot {
 public:
  // The session bus; nullptr when there is none.
  static std::unique_ptr<PortalScreenShot> Open();
  // Made only by Open.
  class Key {
    friend class PortalScreenShot;
    Key() = default;
  };
  PortalScreenShot(Key, BusPtr bus);
  ~PortalScreenShot();
  PortalScreenShot(const PortalScreenShot&) = delete;
  PortalScreenShot& operator=(const PortalScreenShot&) = delete;

  enum class Outcome {
    kTaken,    // `picture` holds the screen
    kRefused,  // the user (or a kept answer) did not allow it
    kMissing,  // no portal with a screenshot interface
    kInterrupted,  // `interrupt` became readable first
    kFailed,   // anything else: `error` says what
  };
  struct Result {
    Outcome outcome = Outcome::kFailed;
    std::optional<RawPicture> picture;
    std::string error;
  };
  // Takes a picture of the whole screen, waiting up to `timeout` for the
  // portal (and, the first time, for the user to answer its question),
  // or until `interrupt` (a descriptor, if not -1) has something to read.
  // The file the portal wrote is read and removed.
  Result Take(Nanos timeout, int interrupt = -1);

  // The answer to one request.
  struct Answer {
    bool came = false;
    std::uint32_t response = 2;
    std::string uri;
  };

 private:
  // One request on its way: its object, and what listens there.
  struct Request {
    std::string path;
    Answer answer;
    SlotPtr slot;  // goes before the answer it writes to
  };
  bool Ask(Request& request, Result& result);
  bool Listen(Request& request, std::string path, Result& result);
  bool Await(Request& request, Nanos end, int interrupt, Result& result);

  BusPtr bus_;
  int requests_ = 0;
};

}  // namespace tb::wl

// The one place where the screen's source is chosen. Without any of them
// the saver still blanks the screen, and says why its tiles are black
// (the portal's source does, when it finds no portal).
#include "platform/wayland/snapshot/kwin_screenshot.h"
#include "platform/wayland/snapshot/portal_screenshot.h"
#include "platform/wayland/snapshot/screen_source.h"

namespace tb::wl {

std::unique_ptr<ScreenSource> ChooseScreenSource(wl_display* display, wl_shm* shm,
                                                 Owned<zwlr_screencopy_manager_v1> screencopy, int interrupt) {
  if (screencopy) return ScreencopySource(display, shm, std::move(screencopy));
  if (auto kwin = KWinScreenShot::Find()) return KWinSource(std::move(kwin));
  return PortalSource(PortalScreenShot::Open(), interrupt);
}

}  // namespace tb::wl

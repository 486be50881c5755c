// The screen through the desktop portal: one picture of the whole screen
// as the compositor lays it out, at the outputs' density, taken when it
// is placed. It may take a while the first time, when GNOME asks the user
// whether to allow it. Where it cannot be had the part is filled with the
// form's colour: a saver that fails to start would leave the screen lit,
// so the screen is still blanked, and the saver says once how to let it
// see the screen.
#include "forms/report.h"
#include "platform/wayland/desktop_notice.h"
#include "platform/wayland/snapshot/output_picture.h"
#include "platform/wayland/snapshot/portal_screenshot.h"
#include "platform/wayland/snapshot/screen_source.h"

namespace tb::wl {

namespace {

void SayWhyBlank(const PortalScreenShot::Result& result) {
  switch (result.outcome) {
    case PortalScreenShot::Outcome::kRefused:
      Report("the desktop did not allow a screenshot, so the tiles are blank; to allow it, run \"tilebounce /S\" "
             "once by hand and choose Allow (after a Deny, see GNOME in \"man 6 tilebounce\")");
      // Started on idle, nobody reads that line: the desktop shows it too.
      NoticeOncePerLogin("screenshot-refused", "The screen saver's tiles were blank",
                         "The desktop did not let tilebounce see the screen. To allow it, run \"tilebounce /S\" "
                         "once from a terminal and choose Allow; after a Deny, see GNOME in \"man 6 tilebounce\".");
      break;
    case PortalScreenShot::Outcome::kInterrupted:  // the event loop unloads the saver next
    case PortalScreenShot::Outcome::kTaken:
      break;
    case PortalScreenShot::Outcome::kMissing:
      Report("no desktop portal takes screenshots here, so the tiles are blank; install xdg-desktop-portal and your "
             "desktop's portal backend (xdg-desktop-portal-gnome on GNOME)");
      break;
    case PortalScreenShot::Outcome::kFailed:
      Report("the desktop portal took no screenshot (" + Printable(result.error) + "), so the tiles are blank");
  }
}

class PortalShot : public ScreenShot {
 public:
  PortalShot(PortalScreenShot* portal, int interrupt, const ScreenRequest& request)
      : portal_(portal), interrupt_(interrupt), request_(request) {}

  bool Place(ShmImage& dst, PxRect r) override {
    PortalScreenShot::Result result;
    if (portal_ != nullptr)
      result = portal_->Take(60 * kSecond, interrupt_);
    else
      result.outcome = PortalScreenShot::Outcome::kMissing;
    const int d = request_.density;
    if (result.outcome == PortalScreenShot::Outcome::kTaken) {
      const RawPicture& p = *result.picture;
      PlacePicture({request_.screen, Transform::Normal, false, p.swap_red_blue, p.bytes.data(), p.width, p.height,
                    p.stride},
                   dst, request_.want, r, d);
      return true;
    }
    dst.Fill(r.x * d, r.y * d, r.w * d, r.h * d, request_.blank);
    SayWhyBlank(result);
    return false;
  }

 private:
  PortalScreenShot* portal_;
  int interrupt_;
  ScreenRequest request_;
};

class Portal : public ScreenSource {
 public:
  const char* Name() const override { return "the desktop portal's screenshot"; }
  Portal(std::unique_ptr<PortalScreenShot> portal, int interrupt) : portal_(std::move(portal)), interrupt_(interrupt) {}
  std::unique_ptr<ScreenShot> Ask(const ScreenRequest& request) override {
    return std::make_unique<PortalShot>(portal_.get(), interrupt_, request);
  }

 private:
  std::unique_ptr<PortalScreenShot> portal_;
  int interrupt_;
};

}  // namespace

// Always had: without a portal it says so, once asked.
std::unique_ptr<ScreenSource> PortalSource(const SourceSetting& setting) {
  return std::make_unique<Portal>(PortalScreenShot::Open(), setting.interrupt);
}

}  // namespace tb::wl

// The screen through KWin's screenshot interface: each output's picture,
// at the output's native resolution, placed by its logical position. A
// refusal ends the saver before anything is covered: a black screen in
// place of the desktop would be a fault without a word. A KWin that
// serves no such interface (it does only while it composites with
// OpenGL) gets blank tiles and says so in its own words: the desktop
// portal on Plasma goes through the same interface.
#include <cstdlib>
#include <string_view>

#include "forms/report.h"
#include "platform/wayland/desktop_notice.h"
#include "platform/wayland/snapshot/kwin_screenshot.h"
#include "platform/wayland/snapshot/output_picture.h"
#include "platform/wayland/snapshot/screen_source.h"

namespace tb::wl {

namespace {

class KWinShot : public ScreenShot {
 public:
  KWinShot(KWinScreenShot& kwin, const ScreenRequest& request) : kwin_(kwin), want_(request.want),
                                                                 density_(request.density) {
    std::vector<std::string> names;
    for (const SourceOutput& o : request.outputs) {
      if (!Overlaps(o.at, want_)) continue;
      names.push_back(o.name);
      at_.push_back(o.at);
    }
    asked_ = kwin_.Ask(names);
  }

  bool Place(ShmImage& dst, PxRect r) override {
    const auto result = kwin_.Collect(*asked_, 5 * kSecond);
    if (result.refused) {
      // Plasma's session says which Plasma it is; the service cache's tool
      // has its number.
      const char* plasma = std::getenv("KDE_SESSION_VERSION");
      const std::string sycoca = plasma != nullptr && std::string_view(plasma) == "5" ? "kbuildsycoca5" : "kbuildsycoca6";
      Fatal("KWin lets only installed programs read the screen: install tilebounce (its desktop entry allows "
            "it), run " + sycoca + ", and start the installed tilebounce");
    }
    if (!result.error.empty()) Report("KWin did not copy the screen: " + Printable(result.error));
    bool all_ok = result.error.empty();
    for (std::size_t i = 0; i < result.pictures.size(); ++i) {
      const auto& p = result.pictures[i];
      if (!p) {
        all_ok = false;
        continue;
      }
      PlacePicture({at_[i], Transform::Normal, false, p->swap_red_blue, p->bytes.data(), p->width, p->height,
                    p->stride},
                   dst, want_, r, density_);
    }
    return all_ok;
  }

 private:
  KWinScreenShot& kwin_;
  PxRect want_;
  int density_;
  std::vector<PxRect> at_;  // where each output asked for lies
  KWinScreenShot::RequestPtr asked_;
};

class KWin : public ScreenSource {
 public:
  const char* Name() const override { return "KWin's screenshot interface"; }
  explicit KWin(std::unique_ptr<KWinScreenShot> kwin) : kwin_(std::move(kwin)) {}
  std::unique_ptr<ScreenShot> Ask(const ScreenRequest& request) override {
    return std::make_unique<KWinShot>(*kwin_, request);
  }

 private:
  std::unique_ptr<KWinScreenShot> kwin_;
};

class BlankShot : public ScreenShot {
 public:
  explicit BlankShot(const ScreenRequest& request) : request_(request) {}
  bool Place(ShmImage& dst, PxRect r) override {
    const int d = request_.density;
    dst.Fill(r.x * d, r.y * d, r.w * d, r.h * d, request_.blank);
    Report("KWin lets no program read the screen while it draws without OpenGL (as on a machine or virtual "
           "machine without 3D acceleration), so the tiles are blank; give the machine 3D acceleration");
    // Started on idle, nobody reads that line: the desktop shows it too.
    NoticeOncePerLogin("kwin-without-opengl", "The screen saver's tiles were blank",
                       "KWin draws without OpenGL here (no 3D acceleration), and then lets no program read "
                       "the screen. With 3D acceleration the tiles show the desktop.");
    return false;
  }

 private:
  ScreenRequest request_;
};

class KWinWithoutScreenshots : public ScreenSource {
 public:
  const char* Name() const override { return "none (KWin serves no screenshots): blank tiles"; }
  std::unique_ptr<ScreenShot> Ask(const ScreenRequest& request) override {
    return std::make_unique<BlankShot>(request);
  }
};

}  // namespace

// Where KWin's interface answers on the session bus; where KWin runs
// without it, blank tiles and KWin's reason.
std::unique_ptr<ScreenSource> KWinSource(const SourceSetting&) {
  auto kwin = KWinScreenShot::Find();
  if (kwin) return std::make_unique<KWin>(std::move(kwin));
  if (KWinScreenShot::KWinRuns()) return std::make_unique<KWinWithoutScreenshots>();
  return nullptr;
}

}  // namespace tb::wl

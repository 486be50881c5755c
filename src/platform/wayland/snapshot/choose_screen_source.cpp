// The one place where the screen's source is chosen: the kinds, best
// first. A kind is a file of its own with its maker, which gives nullptr
// where this compositor does not offer it. The last is always had:
// without any way to the screen's pixels the saver still blanks the
// screen, and the portal's source says why its tiles are black when it
// finds no portal.
#include <cstdlib>
#include <cstring>

#include "platform/wayland/snapshot/screen_source.h"

namespace tb::wl {

// The compositor's own ways: ext-image-copy-capture (which newer wlroots
// offers beside wlr screencopy, and deprecates that for), wlr screencopy,
// KWin's screenshot interface.
std::unique_ptr<ScreenSource> ImageCopySource(const SourceSetting& setting);
std::unique_ptr<ScreenSource> ScreencopySource(const SourceSetting& setting);
std::unique_ptr<ScreenSource> KWinSource(const SourceSetting& setting);
// The desktop portal.
std::unique_ptr<ScreenSource> PortalSource(const SourceSetting& setting);

namespace {

constexpr std::unique_ptr<ScreenSource> (*kScreenSources[])(const SourceSetting&) = {
    ImageCopySource,
    ScreencopySource,
    KWinSource,
    PortalSource,
};

}  // namespace

// TILEBOUNCE_SCREEN_SOURCE may name the one to take (as the trace names
// it), to compare the ways where a compositor offers several; where that
// one is not offered, the choice is the usual one.
std::unique_ptr<ScreenSource> ChooseScreenSource(const SourceSetting& setting) {
  if (const char* wanted = std::getenv("TILEBOUNCE_SCREEN_SOURCE"); wanted != nullptr && *wanted != '\0')
    for (const auto make : kScreenSources)
      if (auto source = make(setting); source && std::strcmp(source->Name(), wanted) == 0) return source;
  for (const auto make : kScreenSources)
    if (auto source = make(setting)) return source;
  return nullptr;
}

}  // namespace tb::wl

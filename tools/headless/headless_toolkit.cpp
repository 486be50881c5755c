/*
 * Stands in for a window system by keeping records: what would reach the screen becomes text in
 * `calls`, a count or a copy number. Time is the number now_. RunUntil sets the limit, PumpInput
 * delivers the scripted events that now_ has reached, and Wait jumps now_ to whatever is due next,
 * so nothing sleeps.
 */
#include "headless/headless_toolkit.h"

#include <algorithm>

namespace tb {

void HeadlessPicture::CopyFrom(const PictureData& src, const PixelCopy& c) {
  const auto* from = dynamic_cast<const HeadlessPicture*>(&src);
  // The source's id is noted as it is now, so a later SetId on the source leaves this entry alone.
  // A source of another class is not noted.
  if (from != nullptr) copies_.push_back({from->Id(), c});
}

HeadlessToolkit::HeadlessToolkit(std::string command_line, int width_px, int height_px,
                                 float twips_per_pixel)
    : EmulatedCallsToolkit(std::move(command_line)),
      width_px_(width_px),
      height_px_(height_px),
      tpp_(twips_per_pixel) {}

void HeadlessToolkit::SetScreenSizePx(int width_px, int height_px) {
  width_px_ = width_px;
  height_px_ = height_px;
}

// A blank picture: its id is 0 until a screen copy is made into it.
std::shared_ptr<PictureData> HeadlessToolkit::NewImage(int w, int h) {
  return std::make_shared<HeadlessPicture>(w, h);
}

int HeadlessToolkit::FormImageId() const {
  const PictureData* image = MainForm() != nullptr ? MainForm()->CurrentImage() : nullptr;
  return image != nullptr ? static_cast<const HeadlessPicture*>(image)->Id() : 0;
}

// Noted only when the form's image went blank (Cls): a screen copy is
// noted as itself.
void HeadlessToolkit::BackgroundChanged() {
  if (MainForm() == nullptr || MainForm()->CurrentImage() == nullptr) calls.push_back("Cls");
}

void HeadlessToolkit::PlaceForm(const Placement& p) {
  std::string placed = "Place(";
  placed += p.topmost ? "topmost" : "not topmost";
  if (p.move) placed += ", at " + std::to_string(p.move->first) + "," + std::to_string(p.move->second);
  if (p.size) placed += ", size " + std::to_string(p.size->first) + "x" + std::to_string(p.size->second);
  calls.push_back(placed + ")");
}

// The copy is numbered, not made: the form's image holds copy number N.
bool HeadlessToolkit::CopyScreen(PxRect from, int x, int y) {
  calls.push_back("CopyScreen(" + std::to_string(from.x) + "," + std::to_string(from.y) + " " +
                  std::to_string(from.w) + "x" + std::to_string(from.h) + " to " + std::to_string(x) + "," +
                  std::to_string(y) + ")");
  // Counting up first makes the first copy number 1, which keeps 0 for blank.
  static_cast<HeadlessPicture&>(ImageToCopyInto(from, x, y)).SetId(++screen_copies_);
  return true;
}

BOOL HeadlessToolkit::LockDrawing(HWND hWndLock) {
  if (hWndLock != 0) {
    ++locks;
    if (Locked()) ++nested_locks;
  }
  return 1;
}

void HeadlessToolkit::ShowForm(Form&) {
  shown = true;
  calls.push_back("Show");
  DrawDueFrame();
}

void HeadlessToolkit::PumpInput() {
  if (on_pump) on_pump();
  const Nanos read_from = now_;
  while (!script_.empty() && script_.begin()->first <= now_) {
    const InputEvent event = script_.begin()->second;
    // Taken out before Dispatch: a handler may yield and pump again, and would then get the same
    // event twice.
    script_.erase(script_.begin());
    Dispatch(event);
  }
  AskGiveWayRules(read_from);
}

// With until_ 1000, a deadline of 400 and an event at 250, the clock goes to 250 and the answer is
// true. If nothing is due before 1000, it goes to 1000 and the answer is false. The max keeps time
// from running back once Advance has passed the deadline.
bool HeadlessToolkit::Wait(std::optional<Nanos> deadline) {
  Nanos next = until_;
  if (deadline) next = std::min(next, *deadline);
  if (!script_.empty()) next = std::min(next, script_.begin()->first);
  if (next >= until_) {
    now_ = std::max(now_, until_);
    return false;
  }
  now_ = std::max(now_, next);
  return true;
}

std::optional<int> HeadlessToolkit::RunUntil(Nanos until) {
  until_ = until;
  return Loop();
}

}  // namespace tb

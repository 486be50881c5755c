/*
 * Runs the toolkit with no display: time is a number, input comes from a script, and window calls
 * are written to a list. RunUntil sets the end time and enters the loop; Wait moves the clock to
 * the next thing due, and PumpInput dispatches the events whose time has come. Screen copies are
 * told apart by ids that BitBlt hands out, and FormImageId and the recorded paints report those
 * ids.
 */
#include "platform/headless/headless_toolkit.h"

#include <algorithm>

namespace tb {

void HeadlessPictureBox::PaintPicture(const Picture& pic, float x1, float y1, float width1,
                                      float height1, float x2, float y2, float width2,
                                      float height2, DWORD opcode) {
  // An empty picture, or one of another kind, fails the cast and is recorded with id 0, the same
  // as a blank one.
  const auto* p = dynamic_cast<const HeadlessPicture*>(pic.get());
  paints.push_back({p ? p->Id() : 0, x1, y1, width1, height1, x2, y2, width2, height2, opcode});
  PictureBox::PaintPicture(pic, x1, y1, width1, height1, x2, y2, width2, height2, opcode);
}

HeadlessToolkit::HeadlessToolkit(std::string command_line, int width_px, int height_px,
                                 float twips_per_pixel)
    : Toolkit(std::move(command_line)),
      width_px_(width_px),
      height_px_(height_px),
      tpp_(twips_per_pixel) {}

void HeadlessToolkit::SetScreenSizePx(int width_px, int height_px) {
  width_px_ = width_px;
  height_px_ = height_px;
}

std::unique_ptr<PictureBox> HeadlessToolkit::CreatePictureBox(Form&, const PictureBoxSettings& settings) {
  return std::make_unique<HeadlessPictureBox>(*this, settings);
}

// A blank picture: its id is 0 until a screen copy is made into it.
std::shared_ptr<PictureData> HeadlessToolkit::NewImage(int w, int h) {
  return std::make_shared<HeadlessPicture>(0, w, h);
}

int HeadlessToolkit::FormImageId() const {
  const PictureData* image = MainForm() != nullptr ? MainForm()->CurrentImage() : nullptr;
  return image != nullptr ? static_cast<const HeadlessPicture*>(image)->Id() : 0;
}

// The form's image changes only when it is cleared: screen copies here
// are recorded, not made.
void HeadlessToolkit::BackgroundChanged() {
  if (FormImageId() == 0) calls.push_back("Cls");
}

BOOL HeadlessToolkit::SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                                   UINT uFlags) {
  calls.push_back("SetWindowPos(" + std::to_string(hWnd) + "," +
                  std::to_string(static_cast<long long>(hWndInsertAfter)) + "," +
                  std::to_string(X) + "," + std::to_string(Y) + "," + std::to_string(cx) + "," +
                  std::to_string(cy) + "," + std::to_string(uFlags) + ")");
  return 1;
}

BOOL HeadlessToolkit::LockDrawing(HWND hWndLock) {
  if (hWndLock != 0) {
    ++locks;
    if (Locked()) ++nested_locks;
  }
  return 1;
}

int HeadlessToolkit::ShowCursor(BOOL bShow) {
  cursor_count += bShow ? 1 : -1;
  calls.push_back("ShowCursor(" + std::to_string(bShow) + ")");
  return cursor_count;
}

HDC HeadlessToolkit::GetDC(HWND hWnd) {
  calls.push_back("GetDC(" + std::to_string(hWnd) + ")");
  return hWnd == 0 ? kScreenDC : 0;
}

BOOL HeadlessToolkit::BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1,
                             DWORD rop) {
  calls.push_back("BitBlt(" + std::to_string(hdc) + "," + std::to_string(x) + "," +
                  std::to_string(y) + "," + std::to_string(cx) + "," + std::to_string(cy) + "," +
                  std::to_string(hdcSrc) + "," + std::to_string(x1) + "," + std::to_string(y1) +
                  "," + std::to_string(rop) + ")");
  // Only a copy from the screen to the form's image gives that image a new id. Ids count up from
  // 1, so 0 keeps meaning blank.
  if (hdc == kFormDC && hdcSrc == kScreenDC && MainForm() != nullptr)
    static_cast<HeadlessPicture&>(MainForm()->EnsureImage(true)).SetId(next_picture_id++);
  return 1;
}

void HeadlessToolkit::ShowForm(Form&) {
  shown = true;
  calls.push_back("Show");
}

void HeadlessToolkit::PumpInput() {
  if (on_pump) on_pump();
  while (!script_.empty() && script_.begin()->first <= now_) {
    // The event is copied and erased before it is dispatched, so a handler that pumps input again
    // can't receive it twice. The loop looks up the first entry afresh each round, since a handler
    // may change the script. Events with equal times go out in the order they were queued.
    const InputEvent event = script_.begin()->second;
    script_.erase(script_.begin());
    Dispatch(event);
  }
}

bool HeadlessToolkit::Wait(std::optional<Nanos> deadline) {
  // The nearest time wins: with the end at 1000, a deadline at 400 and an event at 250, the clock
  // goes to 250. An event exactly at the end is left in the script for a later run.
  Nanos next = until_;
  if (deadline) next = std::min(next, *deadline);
  if (!script_.empty()) next = std::min(next, script_.begin()->first);
  if (next >= until_) {
    // Advance may already have carried the clock past this point; max keeps it from going back.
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

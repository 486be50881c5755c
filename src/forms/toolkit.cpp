#include "forms/toolkit.h"

#include <algorithm>
#include <limits>

#include "forms/image_size.h"
#include "forms/report.h"

namespace tb {

std::unique_ptr<Form> Toolkit::CreateForm(const FormSettings& settings) {
  auto form = std::make_unique<Form>(*this, settings);
  form_ = form.get();
  form_made_at_ = Now();
  // A copy that another already runs beside makes nothing on the display,
  // not even a hidden window: some compositors hand the keyboard to a
  // surface that is made and never shown, and keep it from the copy that
  // runs. Form_Load ends this one.
  if (!PrevInstance()) form_window_ = OpenForm(*form);
  return form;
}

std::unique_ptr<PictureBox> Toolkit::CreatePictureBox(Form&, const PictureBoxSettings& settings) {
  return std::make_unique<PictureBox>(*this, settings);
}

void Toolkit::FormGone() {
  form_ = nullptr;
  form_window_ = 0;
}

void Toolkit::BoxGone(PictureBox& box) {
  if (const auto layer = boxes_.Remove(box)) BoxRemoved(*layer);
}

void Toolkit::FormImageChanged() {
  boxes_.Changed();
  BackgroundChanged();
}

const std::vector<PxRect>& Toolkit::Layers() {
  layers_.clear();
  for (std::size_t i = 0; i < boxes_.size(); ++i) layers_.push_back(boxes_[i].Place());
  return layers_;
}

std::optional<int> Toolkit::Start(FormHandlers& handlers, Form& form) {
  handlers_ = &handlers;
  form_ = &form;
  try {
    handlers.Form_Load();
    shown_ = true;
    boxes_.Changed();
    // Nothing shows over a session that is locked (or asked to end)
    // already.
    AskGiveWayRules(Now());
    ShowForm(form);
  } catch (const EndProcess& end) {
    return end.status;
  }
  return std::nullopt;
}

std::optional<int> Toolkit::Loop() {
  try {
    do {
      DoEvents();
      // What the input and the timers changed shows as one frame, unless
      // a tick holds the lock (it draws at its unlock).
      if (!Locked()) DrawDueFrame();
    } while (Wait(NextDeadline()));
  } catch (const EndProcess& end) {
    return end.status;
  }
  return std::nullopt;
}

int Toolkit::Run(FormHandlers& handlers, Form& form) {
  if (auto status = Start(handlers, form)) return *status;
  return Loop().value_or(0);
}

void Toolkit::DoEvents() {
  PumpInput();
  // A handler may enable, disable or tick timers; walk by index so that the
  // list may be read again after each tick.
  for (std::size_t i = 0; i < timers_.size(); ++i) {
    if (timers_[i]->Due(Now())) timers_[i]->Fire();
  }
}

void Toolkit::Unload(FormHandlers& handlers) {
  // Told before the handler runs: it may end the process itself.
  if (handling_ != nullptr && form_ != nullptr) {
    // Enabled from the start, the form armed as it was made.
    std::optional<Nanos> armed;
    if (form_->Enabled())
      armed = form_->EnabledSince() == std::numeric_limits<Nanos>::min() ? form_made_at_ : form_->EnabledSince();
    trace_.Ended(*handling_, armed);
  }
  std::int16_t cancel = 0;
  handlers.Form_Unload(cancel);
  if (cancel == 0) End();
}

void Toolkit::End(int status) { throw EndProcess{status}; }

BOOL Toolkit::LockWindowUpdate(HWND hWndLock) {
  const BOOL ok = LockDrawing(hWndLock);
  locked_ = hWndLock != 0;
  if (!locked_) DrawDueFrame();
  return ok;
}

void Toolkit::DrawDueFrame() {
  if (!shown_ || form_ == nullptr || !boxes_.Due() || !TakesFrame()) return;
  boxes_.Drawn();
  DrawFrame();
}

void RequireImageSize(long long w, long long h) {
  if (ImageBytes(w, h)) return;
  Fatal("a picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is more than can be made");
}

void Toolkit::RemoveTimer(Timer& timer) { std::erase(timers_, &timer); }

void Toolkit::AskGiveWayRules(Nanos read_from) {
  for (GiveWayRule* rule : give_way_rules_)
    if (const GiveWay way = rule->Verdict(read_from)) {
      Dispatch(CloseFor(way.why, way.at));
      return;
    }
}

void Toolkit::Dispatch(const InputEvent& event) {
  if (handlers_ == nullptr) return;
  const bool close = event.kind == InputEvent::Kind::Close;
  if (!close) {
    if (form_ == nullptr || !form_->Enabled()) return;
    if (event.time && *event.time < form_->EnabledSince()) return;
  }
  // The trace tells what the handlers had when they ended the saver.
  handling_ = &event;
  struct Reset {
    const InputEvent*& handling;
    ~Reset() { handling = nullptr; }
  } reset{handling_};
  if (close) {
    Unload(*handlers_);
    return;
  }
  const float tpp = TwipsPerPixel();
  switch (event.kind) {
    case InputEvent::Kind::Key:
      handlers_->Form_KeyDown(event.code, event.shift);
      break;
    case InputEvent::Kind::Button:
      handlers_->Form_MouseDown(event.code, event.shift, event.x * tpp, event.y * tpp);
      break;
    case InputEvent::Kind::Move:
      handlers_->Form_MouseMove(event.code, event.shift, event.x * tpp, event.y * tpp);
      break;
    case InputEvent::Kind::Close:
      break;
  }
}

std::optional<Nanos> Toolkit::NextDeadline() const {
  std::optional<Nanos> next;
  for (const Timer* t : timers_) {
    if (!t->Enabled()) continue;
    if (!next || t->Deadline() < *next) next = t->Deadline();
  }
  return next;
}

}  // namespace tb

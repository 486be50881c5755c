// input_probe: a window of the saver's toolkit, on whichever backend this
// build has, that writes on standard error each key and button its form
// receives, one line each ("key 65 1", "button 2 0"), and "move" once the
// pointer's first move came: for the test that drives the same input
// through every backend. It covers the screen as
// the saver does, takes input at once, and ends after 20 seconds or on a
// signal.
#include <cstdio>
#include <memory>
#include <string>

#include "forms/toolkit.h"
#ifdef _WIN32
#include "platform/win32/win32_toolkit.h"
#else
#include "platform/wayland/wayland_toolkit.h"
#include "platform/x11/x11_toolkit.h"
#endif

namespace tb {
namespace {

class Probe : public FormHandlers {
 public:
  explicit Probe(Toolkit& tk)
      : tk_(tk),
        window_(tk.CreateForm(Design())),
        stop_(tk, 20000, true, [this] { tk_.Unload(*this); }) {}
  Form& Window() { return *window_; }

  void Form_Load() override {
    tk_.SetWindowPos(window_->hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
    std::fputs("ready\n", stderr);
    std::fflush(stderr);
  }
  void Form_Unload(std::int16_t&) override { tk_.End(); }
  void Form_KeyDown(std::int16_t code, std::int16_t shift) override { Say("key", code, shift); }
  void Form_MouseDown(std::int16_t button, std::int16_t shift, float, float) override {
    Say("button", button, shift);
  }
  void Form_MouseMove(std::int16_t, std::int16_t, float, float) override {
    if (moved_) return;
    moved_ = true;
    std::fputs("move\n", stderr);
    std::fflush(stderr);
  }

 private:
  static FormSettings Design() {
    FormSettings s;
    s.maximized = true;
    s.bordered = false;
    s.show_in_taskbar = false;
    return s;
  }
  static void Say(const char* what, int code, int shift) {
    std::fprintf(stderr, "%s %d %d\n", what, code, shift);
    std::fflush(stderr);
  }
  Toolkit& tk_;
  std::unique_ptr<Form> window_;
  Timer stop_;
  bool moved_ = false;
};

std::unique_ptr<Toolkit> OpenToolkit(std::string& error) {
#ifdef _WIN32
  error.clear();
  return std::make_unique<win32::Win32Toolkit>("/S", GetModuleHandleW(nullptr));
#else
  if (wl::WlToolkit::SessionPresent()) return wl::WlToolkit::Open("/S", error);
  return x11::X11Toolkit::Open("/S", error);
#endif
}

}  // namespace
}  // namespace tb

int main() {
  std::string error;
  auto tk = tb::OpenToolkit(error);
  if (!tk) {
    std::fprintf(stderr, "input_probe: %s\n", error.c_str());
    return 1;
  }
  tb::Probe probe(*tk);
  return tk->Run(probe, probe.Window());
}

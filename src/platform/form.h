#pragma once
#include <cstdint>
#include <string>

#include "platform/colors.h"
#include "platform/picture.h"
#include "platform/win_api.h"

namespace tb {

// Design settings of a form, in force before its load handler runs.
struct FormSettings {
  std::string caption;
  Color back_color = kBlack;
  bool enabled = true;
  bool maximized = false;
  bool auto_redraw = false;
  bool bordered = true;
  bool show_in_taskbar = true;
};

// A top-level window: its handle, enabled flag and persistent image.
// While the enabled flag is false the toolkit delivers no key or mouse
// event to the form's handlers; such events are dropped, not held back.
class Form {
 public:
  explicit Form(const FormSettings& settings) : s_(settings) {}
  virtual ~Form() = default;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const FormSettings& Settings() const { return s_; }
  bool Enabled() const { return s_.enabled; }
  void SetEnabled(bool v) { s_.enabled = v; }
  bool AutoRedraw() const { return s_.auto_redraw; }
  void SetAutoRedraw(bool v) { s_.auto_redraw = v; }

  virtual HWND hwnd() const = 0;
  // A drawing context of the persistent image, which covers the whole screen.
  virtual HDC hDC() = 0;
  // The persistent image taken as a picture.
  virtual Picture Image() = 0;
  // Fills the whole persistent image with the background colour.
  virtual void Cls() = 0;

 private:
  FormSettings s_;
};

// The event handlers of the startup form.
class FormHandlers {
 public:
  virtual ~FormHandlers() = default;
  virtual void Form_Load() = 0;
  virtual void Form_Unload(std::int16_t& Cancel) = 0;
  virtual void Form_KeyDown(std::int16_t KeyCode, std::int16_t Shift) = 0;
  virtual void Form_MouseDown(std::int16_t Button, std::int16_t Shift, float x, float y) = 0;
  virtual void Form_MouseMove(std::int16_t Button, std::int16_t Shift, float x, float y) = 0;
};

}  // namespace tb

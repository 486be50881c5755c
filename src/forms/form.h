#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "forms/clock.h"
#include "forms/colors.h"
#include "forms/picture.h"
#include "forms/win_api.h"

namespace tb {

class Form;

// What the form needs of the toolkit that shows it (the toolkit is one):
// its clock, the window and drawing context that show the form, the
// screen's size, new pictures, and word of the image's changes and of the
// form's end.
class FormHost {
 public:
  virtual Nanos Now() = 0;
  virtual HWND FormWindow() const = 0;
  virtual HDC FormImageDC() = 0;
  virtual void FormImageChanged() = 0;
  virtual PxRect ScreenPixels() const = 0;
  virtual std::shared_ptr<PictureData> NewImage(int w, int h) = 0;
  virtual void FormGone() = 0;

 protected:
  ~FormHost() = default;
};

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

// The startup form: its settings, enabled flag and persistent image, the
// same on every window system; what shows it (a window, one cover per
// output) is the toolkit's backend. While the enabled flag is false the
// toolkit delivers no key or mouse event to the form's handlers; such
// events are dropped, not held back, and so are those made while it was
// false that the system hands over after. Made by Toolkit::CreateForm.
class Form {
 public:
  Form(FormHost& toolkit, const FormSettings& settings) : tk_(toolkit), s_(settings) {}
  ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const FormSettings& Settings() const { return s_; }
  bool Enabled() const { return s_.enabled; }
  void SetEnabled(bool v);
  // When the form was last enabled (the toolkit's clock): input made
  // before it is not the form's, even when it arrives later.
  Nanos EnabledSince() const { return enabled_since_; }
  bool AutoRedraw() const { return s_.auto_redraw; }
  void SetAutoRedraw(bool v) { s_.auto_redraw = v; }

  HWND hwnd() const;
  // A drawing context of the persistent image, which covers the whole screen.
  HDC hDC();
  // The persistent image taken as a picture.
  Picture Image();
  // The image becomes blank: the form shows its background colour, and a
  // later drawing starts on a fresh image. A picture taken from the image
  // keeps its own pixels.
  void Cls();

  // --- For the backends ---------------------------------------------------
  // The persistent image, or nullptr while it is blank.
  PictureData* CurrentImage() const { return image_.get(); }
  // The persistent image, made on first use with the screen's size and
  // filled with the background colour, unless `will_cover_all`: the caller
  // is about to draw over all of it.
  PictureData& EnsureImage(bool will_cover_all = false);

 private:
  FormHost& tk_;
  FormSettings s_;
  std::shared_ptr<PictureData> image_;
  Nanos enabled_since_ = std::numeric_limits<Nanos>::min();  // enabled by design: from the start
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

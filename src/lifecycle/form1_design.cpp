/*
 * Supplies the start-up settings of the window and its picture boxes, then builds the form from
 * them.
 */
#include "lifecycle/form1.h"

namespace tb {

namespace {

PictureBoxSettings Picture2Design() {
  PictureBoxSettings s;
  s.visible = false;
  s.border_style = 0;
  s.auto_redraw = true;
  return s;
}

PictureBoxSettings Picture1TemplateDesign() {
  PictureBoxSettings s;
  s.visible = false;
  s.enabled = false;
  s.auto_redraw = true;
  return s;
}

}  // namespace

FormSettings Form1::Design() {
  FormSettings s;
  s.caption = "";
  s.back_color = kBlack;
  // Stays off until Timer2_Timer enables the window, 1000 ms after Form_Load starts that timer.
  s.enabled = false;
  s.maximized = true;
  s.auto_redraw = true;
  s.bordered = false;
  s.show_in_taskbar = false;
  return s;
}

// Members initialise in declaration order, so window_ must stay declared before both box members,
// which dereference it here.
Form1::Form1(Toolkit& toolkit)
    : tk(toolkit),
      window_(tk.CreateForm(Design())),
      Picture2(tk.CreatePictureBox(*window_, Picture2Design())),
      Picture1(tk, *window_, kTileTemplate, Picture1TemplateDesign()),
      Timer1(tk, 1, false, [this] { Timer1_Timer(); }),
      Timer2(tk, 1000, false, [this] { Timer2_Timer(); }) {}

}  // namespace tb

#pragma once
#include <cstdint>
#include <memory>

#include "forms/form.h"
#include "forms/picture_box.h"
#include "forms/timer.h"
#include "forms/toolkit.h"
#include "tiles/tile_field.h"

namespace tb {

// The saver's one window: its design settings, its controls and its
// handlers for start-up, input and shutdown (this folder); the tile field,
// its grid build and its tick, it holds from tiles/.
//
//   Picture1  the control array of the 48 tile boxes (0 to 47), loaded
//             from the hidden template at index 48
//   Picture2  a hidden box that keeps the snapshot of the screen
//   Timer1    the tick: moves every tile one step (Timer1_Timer)
//   Timer2    the guard: lets input in one second after start
//
// Positions, sizes and steps are in twips (1/1440 inch; 15 a pixel at 96
// dots per inch): the boxes' Left, Top, Width and Height, the screen's
// measures, TileWidth, TileHeight, StepX, StepY, LastX and LastY, and the
// pointer positions the handlers get.
class Form1 : public FormHandlers, public TileField {
 public:
  explicit Form1(Toolkit& toolkit);

  static FormSettings Design();
  Form& Window() { return *window_; }

  void Form_Load() override;
  void Form_Unload(std::int16_t& Cancel) override;
  void Form_KeyDown(std::int16_t KeyCode, std::int16_t Shift) override;
  void Form_MouseDown(std::int16_t Button, std::int16_t Shift, float x, float y) override;
  void Form_MouseMove(std::int16_t Button, std::int16_t Shift, float x, float y) override;
  void Timer2_Timer();

 protected:
  TileFieldParts Parts() override { return {tk, *window_, *Picture2, Picture1}; }

 private:
  void MakeTopmost(Form& frm);

 public:
  Toolkit& tk;
  std::unique_ptr<Form> window_;
  std::unique_ptr<PictureBox> Picture2;
  ControlArray Picture1;
  Timer Timer1;
  Timer Timer2;
  // The last accepted pointer position, kept by Form_MouseMove between
  // calls; (0, 0) means nothing recorded yet. 32-bit: pointer positions on
  // large screens exceed 32767 twips.
  std::int32_t LastX = 0;
  std::int32_t LastY = 0;
};

}  // namespace tb

#pragma once
#include <cstdint>
#include <memory>

#include "platform/form.h"
#include "platform/picture_box.h"
#include "platform/timer.h"
#include "platform/toolkit.h"
#include "tiles/tile_field.h"

namespace tb {

// The saver's one window: its design settings, its controls, the tile field
// state and every handler. The handlers are defined beside the part of the
// program they belong to: start-up and input in lifecycle/, the grid build
// and the tick in tiles/.
class Form1 : public FormHandlers, public TileFieldState {
 public:
  explicit Form1(Toolkit& toolkit);

  static FormSettings Design();
  Form& Window() { return *window_; }

  void Form_Load() override;
  void Form_Unload(std::int16_t& Cancel) override;
  void Form_KeyDown(std::int16_t KeyCode, std::int16_t Shift) override;
  void Form_MouseDown(std::int16_t Button, std::int16_t Shift, float x, float y) override;
  void Form_MouseMove(std::int16_t Button, std::int16_t Shift, float x, float y) override;
  void Timer1_Timer();
  void Timer2_Timer();

 private:
  void MakeTopmost(Form& frm);
  // Step 4 of the start-up: the snapshot and the 48 tiles.
  void BuildTileField();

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

#include "tiles/tile_field.h"

namespace tb {

// One animation tick: move every tile by its steps and reverse a step once
// the tile has passed a screen edge on that axis. The tests come after the
// move and are strict, with no clamping, so a tile goes at most one step
// past an edge before it turns. Drawing is locked for the whole tick, so
// the 48 moves reach the screen together at the unlock.
void TileField::Timer1_Timer() {
  const TileFieldParts form = Parts();
  Toolkit& tk = form.tk;
  ControlArray& Picture1 = form.Picture1;
  tk.LockWindowUpdate(form.window.hwnd());
  for (TileIndex = 0; TileIndex < kTileCount; ++TileIndex) {
    const int i = TileIndex;
    PictureBox& tile = Picture1[i];
    tile.Move(static_cast<float>(double{tile.Left()} + StepX[i]),
              static_cast<float>(double{tile.Top()} + StepY[i]));
    if (tile.Left() > tk.ScreenWidth() - TileWidth) StepX[i] = static_cast<std::int16_t>(-StepX[i]);
    if (tile.Left() < 0) StepX[i] = static_cast<std::int16_t>(-StepX[i]);
    if (tile.Top() > tk.ScreenHeight() - TileHeight) StepY[i] = static_cast<std::int16_t>(-StepY[i]);
    if (tile.Top() < 0) StepY[i] = static_cast<std::int16_t>(-StepY[i]);
    tk.DoEvents();
  }
  tk.LockWindowUpdate(0);
}

}  // namespace tb

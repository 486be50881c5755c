#include "tiles/round_even.h"
#include "tiles/tile_field.h"

namespace tb {

// Takes the snapshot into the form's persistent image, keeps it as
// Picture2's picture, and lays the 48 tiles over the screen, each painted
// with the piece of the snapshot under it and given its first diagonal
// step, in a checkerboard of directions.
void TileField::BuildTileField() {
  const TileFieldParts form = Parts();
  Toolkit& tk = form.tk;
  ControlArray& Picture1 = form.Picture1;
  PictureBox& tmpl = Picture1[kTileTemplate];
  tmpl.SetBorderStyle(1);
  tmpl.SetAutoRedraw(true);
  tmpl.SetVisible(false);

  form.window.SetAutoRedraw(true);

  // The width and height passed are counts of twips, larger than the screen
  // in pixels; the copy is clipped to the screen and the image.
  const HDC image = form.window.hDC();
  const HDC screen = tk.GetDC(0);
  tk.BitBlt(image, 0, 0, RoundEven(tk.ScreenWidth()), RoundEven(tk.ScreenHeight()), screen, 0, 0,
            SRCCOPY);

  form.Picture2.SetWidth(tk.ScreenWidth());
  form.Picture2.SetHeight(tk.ScreenHeight());
  form.Picture2.SetPicture(form.window.Image());

  TileWidth = RoundEven(tk.ScreenWidth()) / kTileColumns;
  TileHeight = RoundEven(tk.ScreenHeight()) / kTileRows;
  tmpl.SetWidth(static_cast<float>(TileWidth));
  tmpl.SetHeight(static_cast<float>(TileHeight));

  bool Flip = false;
  std::int32_t PlaceX = 0;
  std::int32_t PlaceY = 0;
  for (TileIndex = 0; TileIndex < kTileCount; ++TileIndex) {
    const int i = TileIndex;
    Flip = !Flip;
    StepX[i] = Flip ? kTileStep : -kTileStep;
    StepY[i] = StepX[i];

    Picture1.Load(i);
    PictureBox& tile = Picture1[i];
    tile.SetLeft(static_cast<float>(PlaceX));
    tile.SetTop(static_cast<float>(PlaceY));

    PlaceX += TileWidth;
    if (PlaceX > tk.ScreenWidth() - TileWidth) {
      PlaceX = 0;
      PlaceY += TileHeight;
      Flip = !Flip;
    }

    const auto w = static_cast<float>(TileWidth);
    const auto h = static_cast<float>(TileHeight);
    tile.PaintPicture(form.Picture2.GetPicture(), 0, 0, w, h,
                      static_cast<float>(TileWidth * SrcCol), static_cast<float>(TileHeight * SrcRow),
                      w, h, SRCCOPY);

    ++SrcCol;
    if (SrcCol == kTileColumns) {
      SrcCol = 0;
      ++SrcRow;
    }
    tk.DoEvents();
  }

  for (TileIndex = 0; TileIndex < kTileCount; ++TileIndex) Picture1[TileIndex].SetVisible(true);
}

}  // namespace tb

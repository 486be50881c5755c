#pragma once
#include <array>
#include <cstdint>

#include "forms/form.h"
#include "forms/picture_box.h"
#include "forms/toolkit.h"

namespace tb {

inline constexpr int kTileColumns = 8;
inline constexpr int kTileRows = 6;
inline constexpr int kTileCount = kTileColumns * kTileRows;
// Index of the designed template element of the tile control array.
inline constexpr int kTileTemplate = kTileCount;
// Each tile's step on either axis, twips per tick.
inline constexpr std::int16_t kTileStep = 15;

// The parts of the form that the build and the tick work on.
struct TileFieldParts {
  Toolkit& tk;
  Form& window;
  PictureBox& Picture2;
  ControlArray& Picture1;
};

// The tile field: its state, the grid build and the tick. The form that
// holds it hands over its parts; this folder knows nothing else of it.
class TileField {
 public:
  virtual ~TileField() = default;
  // One animation tick: Timer1's handler.
  void Timer1_Timer();

  // The state: form-level values shared by the build and the tick, zeroed
  // when the program starts. Tile sizes are 32-bit so that screens wider
  // or taller than 32767 twips work.
  std::array<std::int16_t, kTileCount> StepX{};
  std::array<std::int16_t, kTileCount> StepY{};
  std::int32_t TileWidth = 0;
  std::int32_t TileHeight = 0;
  std::int16_t SrcCol = 0;
  std::int16_t SrcRow = 0;
  // The one loop index of the build loops and of the tick.
  std::int16_t TileIndex = 0;

 protected:
  // Step 4 of the start-up: the snapshot and the 48 tiles.
  void BuildTileField();
  virtual TileFieldParts Parts() = 0;
};

}  // namespace tb

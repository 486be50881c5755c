#pragma once
#include <array>
#include <cstdint>

namespace tb {

inline constexpr int kTileColumns = 8;
inline constexpr int kTileRows = 6;
inline constexpr int kTileCount = kTileColumns * kTileRows;
// Index of the designed template element of the tile control array.
inline constexpr int kTileTemplate = kTileCount;
// Each tile's step on either axis, twips per tick.
inline constexpr std::int16_t kTileStep = 15;

// The tile field state: form-level values shared by the build and the tick,
// zeroed when the program starts. Tile sizes are 32-bit so that screens
// wider or taller than 32767 twips work.
struct TileFieldState {
  std::array<std::int16_t, kTileCount> StepX{};
  std::array<std::int16_t, kTileCount> StepY{};
  std::int32_t TileWidth = 0;
  std::int32_t TileHeight = 0;
  std::int16_t SrcCol = 0;
  std::int16_t SrcRow = 0;
  // The one loop index of the build loops and of the tick.
  std::int16_t TileIndex = 0;
};

}  // namespace tb

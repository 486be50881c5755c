// The pointer's path between reported moves, with a made-up history of the
// kind Windows keeps (newest first, starting at the move reported).
#include <gtest/gtest.h>

#include <vector>

#include "platform/pointer_path.h"

namespace tb {
namespace {

using Points = std::vector<PointerPoint>;

// Compares places only: the times are the fixture's own.
std::vector<std::pair<int, int>> Places(const Points& points) {
  std::vector<std::pair<int, int>> out;
  for (const PointerPoint& p : points) out.emplace_back(p.x, p.y);
  return out;
}

using PlaceList = std::vector<std::pair<int, int>>;

TEST(PointerPath, MergedMovesComeBackInOrderFromTheHistory) {
  PointerPath path;
  path.Armed(1000);
  EXPECT_EQ(Places(path.Moves({100, 100, 1010}, Points{{100, 100, 1010}})), (PlaceList{{100, 100}}));
  // Three moves of 2 pixels merged into the last one: each is handed on,
  // so no step between two handed on is larger than the hand made it.
  const Points history{{106, 100, 1040}, {104, 100, 1030}, {102, 100, 1020}, {100, 100, 1010}, {90, 90, 1005}};
  EXPECT_EQ(Places(path.Moves({106, 100, 1040}, history)), (PlaceList{{102, 100}, {104, 100}, {106, 100}}));
  // The next report starts after the last one handed on.
  const Points next{{108, 100, 1050}, {106, 100, 1040}, {104, 100, 1030}};
  EXPECT_EQ(Places(path.Moves({108, 100, 1050}, next)), (PlaceList{{108, 100}}));
}

TEST(PointerPath, NothingOfTheGuardsTimeIsHandedOnOrRemembered) {
  PointerPath path;
  path.Guarded();
  EXPECT_TRUE(path.Moves({10, 10, 500}, Points{{10, 10, 500}}).empty());
  path.Armed(1000);
  // A move the system stamped before the guard ended, read after it.
  EXPECT_TRUE(path.Moves({20, 10, 990}, Points{{20, 10, 990}}).empty());
  // The first move after the guard records only itself, though the
  // history still holds the guard's moves.
  const Points first{{300, 300, 1100}, {20, 10, 990}, {10, 10, 500}};
  EXPECT_EQ(Places(path.Moves({300, 300, 1100}, first)), (PlaceList{{300, 300}}));
  const Points second{{302, 300, 1120}, {300, 300, 1100}, {20, 10, 990}};
  EXPECT_EQ(Places(path.Moves({302, 300, 1120}, second)), (PlaceList{{302, 300}}));
}

TEST(PointerPath, AHistoryThatReachesIntoTheGuardStopsAtItsEnd) {
  PointerPath path;
  path.Armed(1000);
  path.Moves({50, 50, 1001}, Points{});
  // The history lost the last point handed on (it keeps 64): it is read
  // back to the guard's end and no further.
  const Points history{{60, 50, 1030}, {58, 50, 1020}, {200, 200, 999}, {10, 10, 900}};
  EXPECT_EQ(Places(path.Moves({60, 50, 1030}, history)), (PlaceList{{58, 50}, {60, 50}}));
}

TEST(PointerPath, TimesAcrossTheClocksWrapKeepTheirOrder) {
  PointerPath path;
  path.Armed(0xFFFFFFF0u);
  path.Moves({0, 0, 0xFFFFFFF8u}, Points{});
  const Points history{{4, 0, 0x10u}, {2, 0, 0x04u}, {0, 0, 0xFFFFFFF8u}};
  EXPECT_EQ(Places(path.Moves({4, 0, 0x10u}, history)), (PlaceList{{2, 0}, {4, 0}}));
}

}  // namespace
}  // namespace tb

// The pointer's path between reported moves, with a made-up history of the
// kind Windows keeps (newest first, starting at the move reported).
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "forms/pointer_path.h"

namespace tb {

void PrintTo(const PointerPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << " at " << p.time << ")"; }

namespace {

using Points = std::vector<PointerPoint>;

TEST(PointerPath, MergedMovesComeBackInOrderWithTheirTimes) {
  PointerPath path;
  EXPECT_EQ(path.Moves({100, 100, 1010}, Points{{100, 100, 1010}}), (Points{{100, 100, 1010}}));
  // Three moves of 2 pixels merged into the last one: each is handed on,
  // so no step between two handed on is larger than the hand made it.
  const Points history{{106, 100, 1040}, {104, 100, 1030}, {102, 100, 1020}, {100, 100, 1010}, {90, 90, 1005}};
  EXPECT_EQ(path.Moves({106, 100, 1040}, history), (Points{{102, 100, 1020}, {104, 100, 1030}, {106, 100, 1040}}));
  // The next report starts after the last one handed on.
  const Points next{{108, 100, 1050}, {106, 100, 1040}, {104, 100, 1030}};
  EXPECT_EQ(path.Moves({108, 100, 1050}, next), (Points{{108, 100, 1050}}));
}

// Wine lines its clock up with the X server's anew when an event seems to
// come from the future, so a later place may carry an earlier time. The
// places are still each handed on once, in the order the hand made them.
TEST(PointerPath, StampsThatStepBackLoseNoPlace) {
  PointerPath path;
  path.Moves({430, 400, 2000}, Points{{430, 400, 2000}});
  const Points history{{430, 408, 1985}, {430, 406, 1983}, {430, 404, 1981}, {430, 402, 2010}, {430, 400, 2000}};
  EXPECT_EQ(path.Moves({430, 408, 1985}, history),
            (Points{{430, 402, 2010}, {430, 404, 1981}, {430, 406, 1983}, {430, 408, 1985}}));
}

// A move the system posts where the pointer stays is looked up by place:
// it is handed on with the time the pointer got there, so that the guard
// can tell it from a move made after it; once handed on, it is not again.
TEST(PointerPath, APostedMoveCarriesTheTimeThePointerGotThere) {
  PointerPath path;
  const Points history{{200, 200, 400}, {190, 200, 380}};
  EXPECT_EQ(path.Moves({200, 200, 1500}, history), (Points{{200, 200, 400}}));
  EXPECT_TRUE(path.Moves({200, 200, 1600}, history).empty());
  // Without a history, the report alone, and nothing for the same place again.
  path.Forget();
  EXPECT_EQ(path.Moves({50, 60, 1700}, Points{}), (Points{{50, 60, 1700}}));
  EXPECT_TRUE(path.Moves({50, 60, 1710}, Points{}).empty());
  // A move along one axis is a move.
  EXPECT_EQ(path.Moves({50, 64, 1720}, Points{}), (Points{{50, 64, 1720}}));
  EXPECT_EQ(path.Moves({47, 64, 1730}, Points{}), (Points{{47, 64, 1730}}));
}

// Where the history no longer reaches the last place handed on (it keeps
// 64), all it has is handed on.
TEST(PointerPath, AHistoryThatLostTheLastPlaceIsHandedOnWhole) {
  PointerPath path;
  path.Moves({50, 50, 1001}, Points{{50, 50, 1001}});
  const Points history{{60, 50, 1030}, {58, 50, 1020}, {56, 50, 1010}};
  EXPECT_EQ(path.Moves({60, 50, 1030}, history), (Points{{56, 50, 1010}, {58, 50, 1020}, {60, 50, 1030}}));
}

// The first move after the first second (or after any Forget) starts the
// path at its own place. The history before it is the system's, made while
// the form took no input; Wine 8 even keeps a place the pointer never took
// there, stamped like the move itself (for a warp, its target added to the
// place before). Handed on, such a place would make the first move after
// the first second look like a jump.
TEST(PointerPath, AfterForgetThePathStartsAtTheMove) {
  PointerPath path;
  path.Moves({100, 100, 500}, Points{{100, 100, 500}});
  path.Forget();
  const Points history{{300, 300, 2000}, {500, 500, 2000}, {200, 200, 800}, {100, 100, 500}};
  EXPECT_EQ(path.Moves({300, 300, 2000}, history), (Points{{300, 300, 2000}}));
  const Points next{{310, 310, 2100}, {300, 300, 2000}, {500, 500, 2000}};
  EXPECT_EQ(path.Moves({310, 310, 2100}, next), (Points{{310, 310, 2100}}));
}

}  // namespace
}  // namespace tb

#pragma once
// The path of the pointer between the moves a system reports. A system
// that keeps one move in its queue (Windows) merges the moves that come
// while the program is busy into one, which may look like a jump, and may
// post a move where the pointer did not move (a window shown or hidden
// under it); the places in between, and when the pointer reached each,
// come back from its history of recent positions. This decides which of
// them to hand on, so that the exit rules see the path as the hand made
// it, each place with the time the hand got there.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tb {

struct PointerPoint {
  int x = 0, y = 0;
  std::uint32_t time = 0;  // milliseconds on the system's wrapping clock

  bool operator==(const PointerPoint&) const = default;
};

class PointerPath {
 public:
  // Nothing handed on so far is of use any more (the form took no input
  // meanwhile): the next move starts the path anew.
  void Forget() { last_.reset(); }

  // The places to hand on, oldest first, for a move reported at `now`
  // (its place, and the time the system gave the report). `history` is
  // the system's record, newest first, starting at the entry for `now`
  // (empty when there is none). The places are those after the last one
  // handed on, found by what it was (place and time), not by comparing
  // times: a system whose stamps may step back (Wine lines up its clock
  // with the X server's anew as events come) still has each place once.
  // Where the history no longer reaches back to it, all of it is handed
  // on. With nothing handed on yet (at the start, or after Forget), only
  // the place of this move is: the path starts there. A move to where the
  // pointer already was hands on nothing.
  std::vector<PointerPoint> Moves(const PointerPoint& now, std::span<const PointerPoint> history);

 private:
  std::optional<PointerPoint> last_;
};

}  // namespace tb

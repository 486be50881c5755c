#pragma once
// The path of the pointer between the moves a system reports. A system
// that keeps one move in its queue (Windows) merges the moves that come
// while the program is busy into one, which may look like a jump; the
// places in between come back from its history of recent positions. This
// decides which of them to hand on, so that the exit rules see the path
// as the hand made it, and nothing of the input guard's time.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tb {

struct PointerPoint {
  int x = 0, y = 0;
  std::uint32_t time = 0;  // milliseconds on the system's wrapping clock
};

class PointerPath {
 public:
  // Input is ignored from now until Armed: nothing reported meanwhile is
  // handed on or remembered.
  void Guarded() {
    armed_at_.reset();
    last_.reset();
  }
  // Input counts from `time` on.
  void Armed(std::uint32_t time) { armed_at_ = time; }
  bool IsArmed() const { return armed_at_.has_value(); }
  // True when the next move's history would be read: there is a last
  // point handed on to read back to. (Asking the system for it costs a
  // trip to it, under Wine to its server.)
  bool WantsHistory() const { return armed_at_.has_value() && last_.has_value(); }

  // The positions to hand on, oldest first, for a move reported at `now`.
  // `history` is the system's record, newest first, starting at `now`
  // (empty when there is none). Points from the guard's time, and those at
  // or before the last one handed on, are left out.
  std::vector<PointerPoint> Moves(const PointerPoint& now, std::span<const PointerPoint> history);

 private:
  bool Before(std::uint32_t a, std::uint32_t b) const {
    return static_cast<std::int32_t>(a - b) < 0;  // across the clock's wrap
  }
  std::optional<std::uint32_t> armed_at_;
  std::optional<PointerPoint> last_;
};

}  // namespace tb

#include <cmath>

#include "lifecycle/form1.h"
#include "tiles/round_even.h"

namespace tb {

namespace {
// A pointer jump of this many twips or more between two move events ends the saver.
constexpr double kMoveThreshold = 45;
}  // namespace

// One second after start: accept input from now on.
void Form1::Timer2_Timer() {
  window_->SetEnabled(true);
  Timer2.SetEnabled(false);
}

void Form1::Form_KeyDown(std::int16_t, std::int16_t) { tk.Unload(*this); }

void Form1::Form_MouseDown(std::int16_t, std::int16_t, float, float) { tk.Unload(*this); }

// The threshold applies to the jump between two successive move events, so
// a slow drift never ends the saver. (0, 0) means nothing recorded yet.
void Form1::Form_MouseMove(std::int16_t, std::int16_t, float x, float y) {
  const bool nothing_recorded = LastX == 0 && LastY == 0;
  if (nothing_recorded || (std::abs(LastX - double{x}) < kMoveThreshold &&
                           std::abs(LastY - double{y}) < kMoveThreshold)) {
    LastX = RoundEven(x);
    LastY = RoundEven(y);
  } else {
    tk.Unload(*this);
  }
}

}  // namespace tb

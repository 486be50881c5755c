#pragma once
// Where the saver's time goes on Windows, by the system calls it makes: when
// the environment variable TILEBOUNCE_CALL_TIMES names a file, the time
// spent in each kind of call is summed and written there, with the count of
// frames drawn, once a second and when the saver ends. Unset, it costs a
// test of a flag per call.
#include <array>
#include <string>

#include "forms/win_api.h"

namespace tb::win32 {

class CallTimes {
 public:
  enum Call { kComposeFrame, kShowFrame, kPeekMessage, kSetTimer, kCallCount };

  CallTimes();
  ~CallTimes();
  CallTimes(const CallTimes&) = delete;
  CallTimes& operator=(const CallTimes&) = delete;

  // Adds the time from its making to its end to `call`'s total.
  class Scope {
   public:
    Scope(CallTimes& owner, Call call);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    CallTimes& owner_;
    Call call_;
    LONGLONG start_ = 0;
  };

  Scope Time(Call call) { return Scope(*this, call); }
  // A frame was drawn; the totals are written if a second has passed.
  void Frame();

 private:
  void Write();

  std::wstring path_;  // empty: off
  LARGE_INTEGER frequency_{};
  LONGLONG last_write_ = 0;
  long long frames_ = 0;
  std::array<LONGLONG, kCallCount> ticks_{};
};

}  // namespace tb::win32

#include "platform/win32/call_times.h"

#include <cstdio>
#include <string>

namespace tb::win32 {

namespace {

LONGLONG Counter() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

// The names the file gives each kind of call: the system calls it sums.
constexpr const char* kNames[] = {"BitBlt into the back buffer", "BitBlt onto the window",
                                  "PeekMessageW and dispatch", "SetWaitableTimer"};
static_assert(std::size(kNames) == CallTimes::kCallCount);

}  // namespace

CallTimes::CallTimes() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"TILEBOUNCE_CALL_TIMES", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  path_.assign(path, n);
  QueryPerformanceFrequency(&frequency_);
  last_write_ = Counter();
}

CallTimes::~CallTimes() {
  if (!path_.empty()) Write();
}

CallTimes::Scope::Scope(CallTimes& owner, Call call)
    : owner_(owner), call_(call), start_(owner.path_.empty() ? 0 : Counter()) {}

CallTimes::Scope::~Scope() {
  if (!owner_.path_.empty()) owner_.ticks_[call_] += Counter() - start_;
}

void CallTimes::Frame() {
  if (path_.empty()) return;
  ++frames_;
  if (Counter() - last_write_ >= frequency_.QuadPart) Write();
}

// One line of frames, then one a call: its name, a tab, its total in ms.
void CallTimes::Write() {
  last_write_ = Counter();
  FILE* f = _wfopen(path_.c_str(), L"w");
  if (f == nullptr) return;
  std::fprintf(f, "frames\t%s\n", std::to_string(frames_).c_str());
  for (int i = 0; i < kCallCount; ++i)
    std::fprintf(f, "%s\t%.3f\n", kNames[i],
                 static_cast<double>(ticks_[i]) * 1e3 / static_cast<double>(frequency_.QuadPart));
  std::fclose(f);
}

}  // namespace tb::win32

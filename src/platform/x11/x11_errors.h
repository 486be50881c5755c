#pragma once
// What the X error handler saw. Errors come asynchronously, long after the
// request that caused them; the handler only records them here, and the
// event loop acts on what was recorded.
#include <X11/Xlib.h>

#include <set>
#include <tuple>

namespace tb::x11 {

class XErrorLog {
 public:
  // Routes the errors of `d` to this log, from now until `d` is closed or
  // the log goes (whichever comes first).
  explicit XErrorLog(Display* d);
  ~XErrorLog();
  XErrorLog(const XErrorLog&) = delete;
  XErrorLog& operator=(const XErrorLog&) = delete;

  // The windows the saver draws in: an error saying one of them no longer
  // exists means that window was destroyed under us.
  void Watch(Window w) { watched_.insert(w); }
  bool WindowGone() const { return window_gone_; }

  // Records `e`: a watched window gone, or else an error printed once (the
  // same error from the same request again is not printed again).
  void Record(Display* d, const XErrorEvent& e);

 private:
  Display* d_;
  std::set<Window> watched_;
  std::set<std::tuple<int, int, int>> reported_;
  bool window_gone_ = false;
};

}  // namespace tb::x11

#pragma once
// A compositor of the tests' own, as strict as the layer-shell protocol
// allows and slow on purpose: it configures a cover only some time after
// the cover asked, and refuses (with a protocol error) a picture committed
// to a cover before its first configure was acknowledged. It offers what
// the saver needs, one 640 x 480 output, and no seat; every screen copy
// fails.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

struct wl_display;
struct wl_event_source;

namespace tb::wltest {

// Serves the clients of a compositor of the tests' own on a thread of its
// own, until `stop` is set.
std::thread ServeClients(wl_display* display, const std::atomic<bool>& stop);

class StrictCompositor {
 public:
  StrictCompositor(const std::string& runtime_dir, std::chrono::milliseconds configure_after);
  ~StrictCompositor();
  StrictCompositor(const StrictCompositor&) = delete;
  StrictCompositor& operator=(const StrictCompositor&) = delete;

  const std::string& Socket() const { return socket_; }
  // A cover was configured, and the saver acknowledged it.
  bool Acked() const { return acked_; }
  // Commits of a cover after its configure was acknowledged.
  int FramesShown() const { return frames_; }
  // A picture came before the configure, and the saver was told off.
  bool Refused() const { return refused_; }

  // The objects' state and the request handlers.
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  wl_display* display_ = nullptr;
  std::string socket_;
  std::chrono::milliseconds configure_after_;
  std::atomic<bool> acked_{false}, refused_{false}, stop_{false};
  std::atomic<int> frames_{0};
  std::thread thread_;
};

}  // namespace tb::wltest

#pragma once
// A compositor of the tests' own, as strict as the layer-shell protocol
// allows and slow on purpose: it configures a cover only some time after
// the cover asked, and refuses (with a protocol error) a picture committed
// to a cover before its first configure was acknowledged. It offers what
// the saver needs and one 640 x 480 output; every screen copy fails. It
// may offer a seat, whose keyboard and pointer the test works by hand.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct wl_display;
struct wl_event_source;

namespace tb::wltest {

// Serves the clients of a compositor of the tests' own on a thread of its
// own, until `stop` is set.
std::thread ServeClients(wl_display* display, const std::atomic<bool>& stop);

class StrictCompositor {
 public:
  struct Options {
    std::chrono::milliseconds configure_after{0};
    // A seat with a keyboard, which enters the cover once it shows.
    bool seat = false;
    // The screen copy manager is offered and withdrawn at once: a client
    // that binds it after it heard so is told off.
    bool withdraw_screencopy = false;
    // ext-image-copy-capture offered beside wlr screencopy: each capture
    // refused (the frame fails), each session stopped as it is made, or
    // each capture never answered.
    enum class Capture { kNotOffered, kRefused, kStopped, kUnanswered } image_copy = Capture::kNotOffered;
  };
  StrictCompositor(const std::string& runtime_dir, Options options);
  StrictCompositor(const std::string& runtime_dir, std::chrono::milliseconds configure_after)
      : StrictCompositor(runtime_dir, Options{configure_after}) {}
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
  // The saver bound a global it had been told was withdrawn.
  bool BoundWithdrawn() const { return bound_withdrawn_; }
  // The saver destroyed a surface before its role (a layer or a
  // subsurface), which a compositor may end the connection for.
  bool RoleOutlived() const { return role_outlived_; }

  // The seat, worked from the test's thread (each waits until done).
  // The keyboard is in the cover (the saver has it).
  bool KeyboardIn() const { return keyboard_in_; }
  // The keyboard leaves the cover and, unless `back_after` is none,
  // enters it again that much later.
  void KeyboardLeaves(std::optional<std::chrono::milliseconds> back_after);
  // A key pressed and let go, stamped now on the monotonic clock.
  void Key();
  // A pointer is plugged into the seat, and the compositor puts it over
  // the cover at (x, y); then it moves, stamped now, to (x, y).
  void PlugPointerAt(int x, int y);
  bool PointerIn();  // the saver asked for the pointer, and it is over the cover
  void PointerMovesTo(int x, int y);

  // The objects' state and the request handlers.
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  // Runs `work` on the compositor's thread, and waits for it.
  void OnItsThread(std::function<void()> work);
  void RunPosted();

  wl_display* display_ = nullptr;
  std::string socket_;
  Options options_;
  std::atomic<bool> acked_{false}, refused_{false}, bound_withdrawn_{false}, role_outlived_{false}, keyboard_in_{false}, stop_{false};
  int wake_ = -1;
  wl_event_source* wake_source_ = nullptr;
  std::mutex posted_mutex_;
  std::vector<std::function<void()>> posted_;
  std::atomic<int> frames_{0};
  std::thread thread_;
};

}  // namespace tb::wltest

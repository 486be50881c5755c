#pragma once
// The pipes a process holds, looked for in /proc every millisecond from
// now on: when each was last seen open.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>

namespace tb::testsupport {

class PipeSightings {
 public:
  explicit PipeSightings(pid_t pid);
  ~PipeSightings();
  PipeSightings(const PipeSightings&) = delete;
  PipeSightings& operator=(const PipeSightings&) = delete;

  // Stops looking. Of the pipes seen that the process no longer holds, the
  // latest time one was seen still open (it was open at some moment after
  // that time), on the steady clock; nullopt where none was seen so.
  std::optional<std::chrono::steady_clock::time_point> LastSeenOfClosed();

 private:
  class Look;
  std::unique_ptr<Look> look_;
};

}  // namespace tb::testsupport

#pragma once
// What the Linux backends share about the process itself: the clock and
// the signals that unload the saver.
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <optional>
#include <string>

#include "forms/clock.h"
#include "platform/posix/unique_fd.h"

namespace tb {

// CLOCK_MONOTONIC, in nanoseconds.
Nanos MonotonicNow();
// When the input that a display server stamped `stamp` was made, on
// MonotonicNow's clock, where it can be read on it (see
// StampTimeOnClocks): the stamp is looked for on the monotonic clock,
// then on the real-time clock.
std::optional<Nanos> DisplayStampTime(std::uint32_t stamp, Nanos since);
// The time from `now` to `deadline` (none if past), for ppoll: written to
// `out`, whose address is returned; nullptr (wait without limit) when
// there is no deadline.
const timespec* TimeLeft(std::optional<Nanos> deadline, Nanos now, timespec& out);

// SIGTERM, SIGINT and SIGHUP are an unload from outside: they are blocked
// and read from the descriptor returned, which the event loop watches
// beside the display's connection, so the saver restores the cursor and
// ends promptly. An invalid descriptor if that cannot be set up.
UniqueFd OpenSignalFd();
// Reads every signal waiting on `fd`; true if there was one.
bool TakeSignals(int fd);

// Starts `file` (looked for on the search path when `search`) with `argv`
// and this process's environment, with no signal blocked, whatever this
// process blocks. 0, with `pid` set, or the error number.
int SpawnUnblocked(const char* file, char* const argv[], bool search, pid_t& pid);

}  // namespace tb

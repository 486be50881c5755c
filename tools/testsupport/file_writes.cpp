// A thread reads the folder's inotify events and opens each new name at
// once: a file read and removed by another program a few milliseconds
// after it is written is still caught.
#include "file_writes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tb::testsupport {

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  // The source is left with -1, so the descriptor is closed once even when files_ grows and moves
  // its elements.
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&&) = delete;
  Fd(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::chrono::nanoseconds Since(const timespec& t) {
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

}  // namespace

// The reader thread adds to files_ while LastWrite goes through it, so both take mutex_.
// Descriptors stay open until the Watch goes, which keeps a removed file's times readable.
class FileWrites::Watch {
 public:
  explicit Watch(const std::string& dir)
      : dir_(dir), inotify_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), stop_(eventfd(0, EFD_CLOEXEC)) {
    if (inotify_.get() < 0 || stop_.get() < 0 ||
        inotify_add_watch(inotify_.get(), dir.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) < 0)
      throw std::runtime_error("cannot watch " + dir + ": " + std::strerror(errno));
    // Started last, when the members it uses exist and nothing after it can throw with the thread
    // running.
    reader_ = std::thread([this] { Read(); });
  }
  ~Watch() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t told = write(stop_.get(), &one, sizeof one);  // cannot fail: counts 1
    // The reader must have ended before the members it uses are destroyed.
    reader_.join();
  }

  std::optional<std::chrono::steady_clock::time_point> LastWrite() const {
    std::optional<timespec> last;
    {
      const std::lock_guard lock(mutex_);
      for (const Fd& f : files_) {
        struct stat st{};
        // Asked afresh on each call, so later writes to a held file count too, not just its
        // arrival.
        if (fstat(f.get(), &st) == 0 && (!last || Since(st.st_mtim) > Since(*last))) last = st.st_mtim;
      }
    }
    if (!last) return std::nullopt;
    timespec real{};
    clock_gettime(CLOCK_REALTIME, &real);
    const auto steady = std::chrono::steady_clock::now();
    // File times are on the wall clock, so the file's age is taken there and subtracted from the
    // steady clock: written at 12 s, wall clock now 15 s, steady clock now 103 s gives 100 s. A
    // wall clock set in between shifts the result.
    return steady - (Since(real) - Since(*last));
  }

 private:
  void Read() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      pollfd fds[2] = {{inotify_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
      // After EINTR both revents are still 0, so the pass goes on to a read that finds nothing or
      // drains what came, then polls again.
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if (fds[1].revents != 0) return;
      for (;;) {
        const ssize_t n = read(inotify_.get(), buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
          const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
          if (e->len > 0) Hold(e->name);
          // `len` counts the name with its padding, so this lands on the next event's header.
          at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
      }
    }
  }

  void Hold(const char* name) {
    // O_NONBLOCK keeps a FIFO without a writer from holding up the reader, and O_NOFOLLOW makes a
    // symbolic link fail to open, so it is passed over.
    Fd f(open((dir_ + "/" + name).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (f.get() < 0) return;  // gone already
    const std::lock_guard lock(mutex_);
    files_.push_back(std::move(f));
  }

  std::string dir_;
  Fd inotify_;
  Fd stop_;
  mutable std::mutex mutex_;
  std::vector<Fd> files_;
  std::thread reader_;
};

FileWrites::FileWrites(const std::string& dir) : watch_(std::make_unique<Watch>(dir)) {}
FileWrites::~FileWrites() = default;

std::optional<std::chrono::steady_clock::time_point> FileWrites::LastWrite() const { return watch_->LastWrite(); }

}  // namespace tb::testsupport

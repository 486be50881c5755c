#pragma once
// The files made in a folder from now on, each held open as soon as it is
// seen, so that when it was last written can be read after another
// program has removed it.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace tb::testsupport {

class FileWrites {
 public:
  // Throws where `dir` cannot be watched.
  explicit FileWrites(const std::string& dir);
  ~FileWrites();
  FileWrites(const FileWrites&) = delete;
  FileWrites& operator=(const FileWrites&) = delete;

  // When the last of those files was last written, on the steady clock,
  // or nullopt where none was caught before it went. The kernel's file
  // times lag the writes they record, never lead them: whatever read the
  // file whole read it after this time.
  std::optional<std::chrono::steady_clock::time_point> LastWrite() const;

 private:
  class Watch;
  std::unique_ptr<Watch> watch_;
};

}  // namespace tb::testsupport

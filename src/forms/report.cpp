/*
 * Sends each report as one assembled string; a fatal one then throws EndProcess, which Toolkit's
 * Start and Loop turn into the exit status.
 */
#include "forms/report.h"

#include <cstdio>

#include "forms/end_process.h"

namespace tb {

void ReportAs(std::string_view program, std::string_view what) {
  std::string line(program);
  line += ": ";
  line.append(what);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void Fatal(std::string_view what) {
  Report(what);
  throw EndProcess{1};
}

std::string Printable(std::string_view s) {
  std::string out;
  // A NUL ends the text early.
  for (std::size_t i = 0; i < s.size() && s[i] != '\0' && out.size() < 200; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    out += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  }
  return out;
}

}  // namespace tb

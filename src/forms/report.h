#pragma once
// How the saver tells of a problem: one line on standard error with the
// program's name in front, written whole. Text from outside the program
// (an environment variable, another service's message) goes through
// Printable first.
#include <string>
#include <string_view>

namespace tb {

// The name the saver speaks under.
inline constexpr std::string_view kSaverName = "tilebounce";

// Writes `program`, ": ", `what` and a newline to standard error.
void ReportAs(std::string_view program, std::string_view what);
// The saver's report.
inline void Report(std::string_view what) { ReportAs(kSaverName, what); }

// Reports `what` and ends the saver with status 1: the toolkit's loop
// unwinds, and with it go the window and the hidden cursor.
[[noreturn]] void Fatal(std::string_view what);

// `s` with control bytes replaced, at most 200 characters: text from
// outside must not write control bytes to the terminal.
std::string Printable(std::string_view s);

}  // namespace tb

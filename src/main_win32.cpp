// tilebounce.scr: the screen saver on Windows. The screen-saver host starts
// it with "/s" to run, "/p <window>" to preview, "/c[:<window>]" for the
// settings dialog and "/a" for a password change; only "/s" runs.
#include <string>

#include "lifecycle/form1.h"
#include "platform/win32/win32_toolkit.h"

namespace {

// The command-line text: what follows the program's name, without the
// blanks that part them, as UTF-8.
std::string CommandLine() {
  const wchar_t* p = GetCommandLineW();
  if (*p == L'"') {
    ++p;
    while (*p != L'\0' && *p != L'"') ++p;
    if (*p == L'"') ++p;
  } else {
    while (*p != L'\0' && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  const int n = WideCharToMultiByte(CP_UTF8, 0, p, -1, nullptr, 0, nullptr, nullptr);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, p, -1, text.data(), n, nullptr, nullptr);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

}  // namespace

int main() {
  tb::win32::Win32Toolkit toolkit(CommandLine(), GetModuleHandleW(nullptr));
  tb::Form1 form(toolkit);
  return toolkit.Run(form, form.Window());
}

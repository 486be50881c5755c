// tilebounce: a screen saver that breaks the screen into tiles that bounce.
// Started with "/S" it runs; any other command line ends it at once.
#include <memory>
#include <string>

#include "lifecycle/form1.h"
#include "forms/report.h"
#include "platform/wayland/wayland_toolkit.h"
#include "platform/x11/x11_toolkit.h"

namespace {

// The command-line text: the arguments after the program's name, parted
// by single blanks.
std::string CommandLine(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

// The window system: Wayland when the session is one and its compositor
// answers, else X11. A Wayland compositor that lacks what the saver needs
// is an error, not a reason to go through XWayland, where the saver could
// neither see nor cover the native windows.
std::unique_ptr<tb::Toolkit> OpenToolkit(const std::string& command, std::string& error) {
  if (!tb::wl::WlToolkit::SessionPresent()) return tb::x11::X11Toolkit::Open(command, error);
  if (auto wayland = tb::wl::WlToolkit::Open(command, error)) return wayland;
  if (!error.empty()) return nullptr;
  auto x11 = tb::x11::X11Toolkit::Open(command, error);
  if (!x11) error = tb::wl::WlToolkit::NoAnswer() + "; " + error;
  return x11;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto toolkit = OpenToolkit(CommandLine(argc, argv), error);
  if (!toolkit) {
    tb::Report(error);
    return 1;
  }
  tb::Form1 form(*toolkit);
  return toolkit->Run(form, form.Window());
}

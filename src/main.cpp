// tilebounce: a screen saver that breaks the screen into tiles that bounce.
// Started with "/S" it runs; any other command line ends it at once.
#include <cstdio>
#include <string>

#include "lifecycle/form1.h"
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

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto toolkit = tb::x11::X11Toolkit::Open(CommandLine(argc, argv), error);
  if (!toolkit) {
    std::fprintf(stderr, "tilebounce: %s\n", error.c_str());
    return 1;
  }
  tb::Form1 form(*toolkit);
  return toolkit->Run(form, form.Window());
}

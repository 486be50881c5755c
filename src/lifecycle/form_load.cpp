#include <cctype>
#include <string>

#include "lifecycle/form1.h"

namespace tb {

namespace {

// The first two characters of the command line, upper-cased.
std::string CommandHead(const std::string& command) {
  std::string head = command.substr(0, 2);
  for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return head;
}

}  // namespace

void Form1::Form_Load() {
  if (tk.PrevInstance()) tk.Unload(*this);

  const std::string CmdHead = CommandHead(tk.Command());
  if (CmdHead == "/P") {
    tk.Unload(*this);  // preview in the host's window: not offered
  } else if (CmdHead == "/C") {
    tk.Unload(*this);  // settings: there are none
  } else if (CmdHead == "/A") {
    tk.Unload(*this);  // password change: not offered
  } else if (CmdHead != "/S") {
    tk.Unload(*this);
  }

  MakeTopmost(*window_);
  BuildTileField();
  tk.ShowCursor(0);
  window_->Cls();
  Timer1.SetEnabled(true);
  Timer2.SetEnabled(true);
}

void Form1::MakeTopmost(Form& frm) {
  tk.SetWindowPos(frm.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
}

}  // namespace tb

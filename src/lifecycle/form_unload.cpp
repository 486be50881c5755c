#include "lifecycle/form1.h"

namespace tb {

// Every way out of the program comes here: show the cursor again, end.
void Form1::Form_Unload(std::int16_t& /*Cancel*/) {
  tk.ShowCursor(-1);
  tk.End();
}

}  // namespace tb

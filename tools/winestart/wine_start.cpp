// wine_start.exe: a Windows program that opens the screen as the saver
// does at its start (a device context of the whole screen, its density)
// and ends. The time Wine takes to run it is Wine's own start, which the
// tests take off what they measure of the saver under Wine, and which
// scripts/test prints.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  HDC screen = GetDC(nullptr);
  const int density = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return density > 0 ? 0 : 1;
}

#pragma once
// Handle, flag and raster-operation types of the five Windows calls that the
// saver's logic makes (SetWindowPos, LockWindowUpdate, ShowCursor, GetDC,
// BitBlt). On X11 and in the headless backend the toolkit implements those
// calls itself, so the logic reads the same on every platform.
#include <cstdint>

namespace tb {

using HWND = std::uintptr_t;
using HDC = std::uintptr_t;
using BOOL = int;
using UINT = unsigned;
using DWORD = std::uint32_t;

inline constexpr HWND HWND_TOPMOST = static_cast<HWND>(-1);
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr DWORD SRCCOPY = 0x00CC0020;

}  // namespace tb

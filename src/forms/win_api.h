#pragma once
// Handle, flag and raster-operation types of the five Windows calls that the
// saver's logic makes (SetWindowPos, LockWindowUpdate, ShowCursor, GetDC,
// BitBlt). On Windows they are the system's own, and so are HWND_TOPMOST,
// SWP_NOSIZE, SWP_NOMOVE and SRCCOPY. Elsewhere the toolkit implements those
// calls itself, with these look-alikes, so the logic reads the same on every
// platform.
#include <cstdint>

#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace tb {
using ::BOOL;
using ::DWORD;
using ::HDC;
using ::HWND;
using ::UINT;
}  // namespace tb

#else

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

#endif

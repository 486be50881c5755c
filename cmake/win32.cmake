# The native Windows screen saver, tilebounce.scr: the same logic on the
# Win32 backend, linked statically so that it needs no DLL beyond the
# system's.
enable_language(RC)

add_library(tb_win32 STATIC
  src/platform/win32/win32_toolkit.cpp
  src/platform/win32/win32_win_calls.cpp
  src/platform/win32/win32_form.cpp
  src/platform/win32/win32_frame.cpp
  src/platform/win32/call_times.cpp)
target_link_libraries(tb_win32 PUBLIC tb_logic user32 gdi32 winmm)

add_executable(tilebounce WIN32 src/main_win32.cpp src/platform/win32/tilebounce.rc)
set_target_properties(tilebounce PROPERTIES SUFFIX ".scr")
target_link_libraries(tilebounce PRIVATE tb_win32)
target_link_options(tilebounce PRIVATE -static)
install(TARGETS tilebounce RUNTIME DESTINATION .)

# The tests' input probe (see tools/inputprobe), run under Wine.
if(TILEBOUNCE_TESTS)
  add_executable(input_probe tools/inputprobe/input_probe.cpp)
  target_link_libraries(input_probe PRIVATE tb_win32)
  target_link_options(input_probe PRIVATE -static)
  # Wine's own start, timed by the tests and scripts/test.
  add_executable(wine_start WIN32 tools/winestart/wine_start.cpp)
  target_link_libraries(wine_start PRIVATE user32 gdi32)
  target_link_options(wine_start PRIVATE -static -municode)
endif()

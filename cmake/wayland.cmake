# The Wayland backend: libwayland-client, and client code generated at
# build time by wayland-scanner from the protocol definitions that Debian
# installs (wayland-protocols; the wlr ones with librust-wayland-protocols-dev).
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

file(GLOB WLR_PROTOCOLS_DIRS LIST_DIRECTORIES true
  /usr/share/cargo/registry/wayland-protocols-*/wlr-protocols/unstable)
find_path(WLR_PROTOCOLS_DIR wlr-layer-shell-unstable-v1.xml PATHS ${WLR_PROTOCOLS_DIRS} NO_DEFAULT_PATH)
# KDE's older idle protocol, which sway 1.7 and earlier offer in place of
# ext-idle-notify-v1, comes with plasma-wayland-protocols.
find_path(PLASMA_PROTOCOLS_DIR idle.xml PATHS /usr/share/plasma-wayland-protocols NO_DEFAULT_PATH)
if(NOT WAYLAND_PROTOCOLS_DIR OR NOT WLR_PROTOCOLS_DIR OR NOT PLASMA_PROTOCOLS_DIR)
  message(FATAL_ERROR "the Wayland protocol definitions are missing: install wayland-protocols, "
    "librust-wayland-protocols-dev and plasma-wayland-protocols")
endif()

set(WL_GEN_DIR ${CMAKE_BINARY_DIR}/wayland-protocols)
file(MAKE_DIRECTORY ${WL_GEN_DIR})

# wayland_protocol(<target> <xml>...): a static library of the client code
# of each protocol, whose headers its users include by the protocol's name.
function(wayland_protocols target)
  set(sources)
  foreach(xml IN LISTS ARGN)
    get_filename_component(name ${xml} NAME_WE)
    add_custom_command(
      OUTPUT ${WL_GEN_DIR}/${name}-client-protocol.h ${WL_GEN_DIR}/${name}-protocol.c
      COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${WL_GEN_DIR}/${name}-client-protocol.h
      COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${WL_GEN_DIR}/${name}-protocol.c
      DEPENDS ${xml} VERBATIM)
    list(APPEND sources ${WL_GEN_DIR}/${name}-client-protocol.h ${WL_GEN_DIR}/${name}-protocol.c)
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${WL_GEN_DIR})
  target_link_libraries(${target} PUBLIC PkgConfig::WAYLAND_CLIENT)
endfunction()

wayland_protocols(tb_wl_protocols
  ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml
  ${WAYLAND_PROTOCOLS_DIR}/stable/viewporter/viewporter.xml
  ${WAYLAND_PROTOCOLS_DIR}/unstable/xdg-output/xdg-output-unstable-v1.xml
  ${WAYLAND_PROTOCOLS_DIR}/staging/xdg-activation/xdg-activation-v1.xml
  ${WAYLAND_PROTOCOLS_DIR}/staging/ext-idle-notify/ext-idle-notify-v1.xml
  ${PLASMA_PROTOCOLS_DIR}/idle.xml
  ${WLR_PROTOCOLS_DIR}/wlr-layer-shell-unstable-v1.xml
  ${WLR_PROTOCOLS_DIR}/wlr-screencopy-unstable-v1.xml)
# The tests' own virtual pointer, KWin's fake input, and the idle
# inhibitor a test window holds.
if(TILEBOUNCE_TESTS)
  wayland_protocols(tb_wl_test_protocols
    ${WLR_PROTOCOLS_DIR}/wlr-virtual-pointer-unstable-v1.xml
    ${PLASMA_PROTOCOLS_DIR}/fake-input.xml
    ${WAYLAND_PROTOCOLS_DIR}/unstable/idle-inhibit/idle-inhibit-unstable-v1.xml)
endif()

# The screenshot services on the session bus, reached with sd-bus: KWin's,
# and the desktop portal's (which hands over a PNG file, read with libpng).
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
# Looking a service up on a bus, for the screenshot services, the desktop
# notices and tilebounce-idle.
add_library(tb_bus STATIC src/platform/posix/bus_names.cpp src/platform/posix/bus_wait.cpp)
target_include_directories(tb_bus PUBLIC src)
target_link_libraries(tb_bus PUBLIC tb_posix PkgConfig::SYSTEMD)
add_library(tb_kwin_screenshot STATIC src/platform/wayland/snapshot/kwin_screenshot.cpp)
target_link_libraries(tb_kwin_screenshot PUBLIC tb_posix tb_bus)
add_library(tb_portal_screenshot STATIC
  src/platform/wayland/snapshot/portal_screenshot.cpp
  src/platform/wayland/snapshot/own_scope.cpp
  src/platform/wayland/snapshot/screenshot_file.cpp)
target_link_libraries(tb_portal_screenshot PUBLIC tb_posix tb_bus PkgConfig::LIBPNG)

add_library(tb_wayland STATIC
  src/platform/wayland/shm_image.cpp
  src/platform/wayland/wayland_open.cpp
  src/platform/wayland/wayland_registry.cpp
  src/platform/wayland/wayland_outputs.cpp
  src/platform/wayland/cover/layer_covers.cpp
  src/platform/wayland/cover/window_covers.cpp
  src/platform/wayland/cover/choose_cover_shell.cpp
  src/platform/wayland/wayland_input.cpp
  src/platform/wayland/wayland_event_loop.cpp
  src/platform/wayland/read_events.cpp
  src/platform/wayland/snapshot/output_picture.cpp
  src/platform/wayland/snapshot/screencopy_source.cpp
  src/platform/wayland/snapshot/kwin_source.cpp
  src/platform/wayland/snapshot/portal_source.cpp
  src/platform/wayland/snapshot/choose_screen_source.cpp
  src/platform/wayland/wayland_form.cpp
  src/platform/wayland/wayland_frame.cpp
  src/platform/wayland/wayland_instance.cpp
  src/platform/wayland/desktop_notice.cpp)
# xkbcommon reads the keyboard's keymap.
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
target_link_libraries(tb_wayland PUBLIC tb_logic tb_posix tb_bus tb_wl_protocols tb_kwin_screenshot tb_portal_screenshot PkgConfig::XKBCOMMON)

# Client code generated at build time by wayland-scanner from the protocol
# definitions: Debian's wayland-protocols and plasma-wayland-protocols,
# and those kept in protocols/ (see protocols/README.md).
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

set(WLR_PROTOCOLS_DIR ${PROJECT_SOURCE_DIR}/protocols/wlr)
# The ext image-capture protocols (and the toplevel list that one of them
# names) come with wayland-protocols 1.37 and later; for older releases
# (Debian 12 has 1.31) the copies in protocols/ext.
foreach(ext ext-foreign-toplevel-list ext-image-capture-source ext-image-copy-capture)
  if(NOT EXISTS ${WAYLAND_PROTOCOLS_DIR}/staging/${ext}/${ext}-v1.xml)
    set(${ext}_XML ${PROJECT_SOURCE_DIR}/protocols/ext/${ext}-v1.xml)
  else()
    set(${ext}_XML ${WAYLAND_PROTOCOLS_DIR}/staging/${ext}/${ext}-v1.xml)
  endif()
endforeach()
set(MISC_PROTOCOLS_DIR ${PROJECT_SOURCE_DIR}/protocols/misc)
# KDE's older idle protocol, which sway 1.7 and earlier offer in place of
# ext-idle-notify-v1, comes with plasma-wayland-protocols.
find_path(PLASMA_PROTOCOLS_DIR idle.xml PATHS /usr/share/plasma-wayland-protocols NO_DEFAULT_PATH)
if(NOT WAYLAND_PROTOCOLS_DIR OR NOT PLASMA_PROTOCOLS_DIR)
  message(FATAL_ERROR "the Wayland protocol definitions are missing: install wayland-protocols "
    "and plasma-wayland-protocols")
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


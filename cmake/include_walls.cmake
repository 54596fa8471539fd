# The include check (check_includes.cmake) as a step of the build: a target that <library>
# depends on, so an include that crosses a wall fails the build before the library links.
# It reruns when any source under the application folder, the manifest or the check itself
# changes; a new or removed source re-runs CMake first
# (CONFIGURE_DEPENDS), so the new file is read as well.
#
# vp_include_walls(<library> MANIFEST <layer_manifest.cmake>)
# Also leaves the check's command in the global property VP_INCLUDE_WALLS_COMMAND, for CTest.
function(vp_include_walls library)
  cmake_parse_arguments(ARG "" "MANIFEST" "" ${ARGN})
  set(check ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake)

  # The folder of QtWidgets' own headers, whose names (QLabel, qlabel.h, ...) the check refuses in logic.
  get_target_property(widgets_includes Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
  set(widgets_dir "")
  foreach(dir IN LISTS widgets_includes)
    if(dir MATCHES "/QtWidgets$")
      set(widgets_dir ${dir})
    endif()
  endforeach()
  if(widgets_dir STREQUAL "")
    message(FATAL_ERROR "vp_include_walls: no QtWidgets folder among ${widgets_includes}")
  endif()

  set(arguments
    -DAPP_DIR=${CMAKE_CURRENT_SOURCE_DIR} -DMANIFEST=${ARG_MANIFEST}
    -DWIDGETS_DIR=${widgets_dir})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS LIST_DIRECTORIES false
    ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.hh ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp
    ${CMAKE_CURRENT_SOURCE_DIR}/*.hxx ${CMAKE_CURRENT_SOURCE_DIR}/*.inl ${CMAKE_CURRENT_SOURCE_DIR}/*.ipp
    ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.cc ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cxx)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/include_walls.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} ${arguments} -DSTAMP=${stamp} -P ${check}
    DEPENDS ${sources} ${check} ${ARG_MANIFEST}
    COMMENT "Checking that the includes keep to the walls"
    VERBATIM)
  add_custom_target(include_walls DEPENDS ${stamp})
  add_dependencies(${library} include_walls)
  set_property(GLOBAL PROPERTY VP_INCLUDE_WALLS_COMMAND ${CMAKE_COMMAND} ${arguments} -P ${check})
endfunction()

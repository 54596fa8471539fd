# Fails when an include in the application library crosses a wall:
#   - an include that points up the layers (platform < database < shell < subsystems);
#   - QtWidgets, or a header from a ui/ folder, in a file outside a ui/ folder;
#   - one subsystem including a sibling it does not declare (a ui/ file may include any logic
#     header and any feature's ui/routes.h).
#
# cmake -DAPP_DIR=<app folder> -DMANIFEST=<layer_manifest.cmake> -DWIDGETS_DIR=<QtWidgets includes>
#       -P check_includes.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var APP_DIR MANIFEST WIDGETS_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_includes: ${var} is not set")
  endif()
endforeach()
include(${MANIFEST})

# Every public QtWidgets header name (QLabel, QtWidgets, qlabel.h, ...), so that a bare
# <QLabel> is caught as well as <QtWidgets/QLabel>.
file(GLOB widget_headers RELATIVE ${WIDGETS_DIR} ${WIDGETS_DIR}/*)
if(NOT widget_headers)
  message(FATAL_ERROR "check_includes: no QtWidgets headers in ${WIDGETS_DIR}")
endif()

function(layer_rank top out)
  if(top STREQUAL "platform")
    set(${out} 0 PARENT_SCOPE)
  elseif(top STREQUAL "database")
    set(${out} 1 PARENT_SCOPE)
  elseif(top STREQUAL "shell" OR top STREQUAL "kit")
    set(${out} 2 PARENT_SCOPE)
  elseif(top IN_LIST VP_SUBSYSTEMS)
    set(${out} 3 PARENT_SCOPE)
  else()
    set(${out} -1 PARENT_SCOPE)
  endif()
endfunction()

set(problems "")
file(GLOB_RECURSE sources RELATIVE ${APP_DIR} ${APP_DIR}/*.h ${APP_DIR}/*.cpp)
list(SORT sources)
foreach(rel IN LISTS sources)
  string(REGEX MATCH "^[^/]+" top "${rel}")
  if(top STREQUAL rel)
    continue() # the library's entry point sits above every layer
  endif()
  layer_rank(${top} rank)
  if(rank EQUAL -1)
    string(APPEND problems "${rel}: folder ${top} is not a declared layer or subsystem\n")
    continue()
  endif()
  set(in_ui FALSE)
  if(rel MATCHES "(^|/)ui/" OR top STREQUAL "kit")
    set(in_ui TRUE)
  endif()

  file(STRINGS ${APP_DIR}/${rel} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" header "${line}")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<")
      if(NOT in_ui)
        string(REGEX MATCH "^[^/]+" first "${header}")
        list(FIND widget_headers "${header}" widget_index)
        if(first STREQUAL "QtWidgets" OR NOT widget_index EQUAL -1)
          string(APPEND problems "${rel}: widgets header <${header}> outside a ui/ folder\n")
        endif()
      endif()
      continue()
    endif()

    string(REGEX MATCH "^[^/]+" target_top "${header}")
    if(target_top STREQUAL header)
      continue() # a header beside the file or from outside the application library
    endif()
    layer_rank(${target_top} target_rank)
    if(target_rank EQUAL -1)
      continue()
    endif()
    if((header MATCHES "(^|/)ui/" OR target_top STREQUAL "kit") AND NOT in_ui)
      string(APPEND problems "${rel}: screen header \"${header}\" outside a ui/ folder\n")
    endif()
    # Screens sit above all logic, and reach another feature's screens through its routes.h.
    if(rel MATCHES "^[^/]+/ui/" AND (NOT header MATCHES "(^|/)ui/" OR header MATCHES "^[^/]+/ui/routes\\.h$"))
      continue()
    endif()
    if(target_rank GREATER rank)
      string(APPEND problems "${rel}: \"${header}\" points up from ${top} to ${target_top}\n")
    elseif(rank EQUAL 3 AND target_rank EQUAL 3 AND NOT target_top STREQUAL top)
      if(NOT target_top IN_LIST VP_DEPENDS_${top})
        string(APPEND problems "${rel}: \"${header}\" uses ${target_top}, which ${top} does not declare\n")
      endif()
    endif()
  endforeach()
endforeach()

if(problems)
  # Printed as they are (a fatal error's text is rewrapped), then the failure.
  message(NOTICE "Includes that cross a wall:\n${problems}")
  message(FATAL_ERROR "Includes cross the walls between layers and subsystems")
endif()
list(LENGTH sources count)
message(STATUS "Includes of ${count} files keep to the walls")

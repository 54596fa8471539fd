# Fails when an include in the application library crosses a wall between the two storeys
# (see the top of layers.cmake).
#
# Each file under app/ belongs to one part:
#   logic:   platform < database < shell < a subsystem (orders, counter, ...)
#   screens: platform/ui < kit < shell/ui (the frame) < a subsystem's ui/
#   top:     the files at app/'s top (the entry point and the host contract), above everything.
# A logic file includes its own part, the layers below it and the siblings its subsystem
# declares; never QtWidgets (nor another Qt...Widgets module), a ui/ header or the kit. A screens
# file includes any logic, its own part and the screens parts below it; a subsystem's screens
# (and the frame's) reach another subsystem's screens only through that subsystem's ui/routes.h, which therefore
# holds plain structs: no widgets and no other screens header. The host contract at the top may
# be included by the screens only. A ui/ folder sits directly in a layer or subsystem that the
# manifest says has screens, nowhere else.
#
# Every include is read as the compiler finds it: a quoted one first beside the including file
# (with .. folded), else from app/; an angle-bracket one whose first folder is one of app/'s
# folders is the project's as well. One that lands outside app/ is not the project's.
#
# cmake -DAPP_DIR=<app folder> -DMANIFEST=<layer_manifest.cmake> -DWIDGETS_DIR=<QtWidgets includes>
#       [-DSTAMP=<file touched when the walls hold>]
#       -P check_includes.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var APP_DIR MANIFEST WIDGETS_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_includes: ${var} is not set")
  endif()
endforeach()
include(${MANIFEST})
foreach(var VP_LAYERS VP_SUBSYSTEMS VP_SCREENS VP_KIT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_includes: ${MANIFEST} does not set ${var}")
  endif()
endforeach()
get_filename_component(app_dir "${APP_DIR}" ABSOLUTE)
cmake_path(SET app_dir NORMALIZE "${app_dir}")
string(REGEX REPLACE "/$" "" app_dir "${app_dir}")

# Every public QtWidgets header name (QLabel, QtWidgets, qlabel.h, ...), so that a bare
# <QLabel> is caught as well as <QtWidgets/QLabel>. One variable each: a lookup per include.
file(GLOB widget_headers RELATIVE ${WIDGETS_DIR} ${WIDGETS_DIR}/*)
if(NOT widget_headers)
  message(FATAL_ERROR "check_includes: no QtWidgets headers in ${WIDGETS_DIR}")
endif()
foreach(name IN LISTS widget_headers)
  set(widget_header_${name} TRUE)
endforeach()

# app/'s folders make an include the project's; a top file is the project's only by name.
file(GLOB app_entries RELATIVE ${app_dir} ${app_dir}/*)
foreach(entry IN LISTS app_entries)
  if(IS_DIRECTORY ${app_dir}/${entry})
    set(project_folder_${entry} TRUE)
  endif()
endforeach()

# The rank of each part: logic layers by their order, then the screens storey above them.
set(rank 0)
foreach(layer IN LISTS VP_LAYERS)
  set(rank_${layer} ${rank})
  math(EXPR rank "${rank} + 1")
endforeach()
foreach(s IN LISTS VP_SUBSYSTEMS)
  set(rank_${s} ${rank})
endforeach()
set(rank_platform/ui 10)
set(rank_${VP_KIT} 11)
set(rank_shell/ui 12)
foreach(s IN LISTS VP_SUBSYSTEMS)
  set(rank_${s}/ui 13)
endforeach()
set(rank_top 20)

# The part a path under app/ belongs to, or why it belongs to none.
function(part_of rel out_part out_problem)
  set(part "")
  set(problem "")
  string(REPLACE "/" ";" parts "${rel}")
  list(LENGTH parts depth)
  list(GET parts 0 folder)
  set(second "")
  set(deeper "")
  if(depth GREATER 2)
    list(GET parts 1 second)
    list(SUBLIST parts 2 -1 deeper)
  endif()
  if(depth EQUAL 1)
    set(part top)
  elseif(NOT folder IN_LIST VP_LAYERS AND NOT folder IN_LIST VP_SUBSYSTEMS AND NOT folder STREQUAL VP_KIT)
    set(problem "folder ${folder} is not a declared layer or subsystem")
  elseif("ui" IN_LIST deeper)
    set(problem "screens live directly in a ui/ folder of a layer or subsystem, not deeper")
  elseif(folder STREQUAL VP_KIT)
    if(second STREQUAL "ui")
      set(problem "the kit is screens already and has no ui/ folder")
    else()
      set(part ${VP_KIT})
    endif()
  elseif(second STREQUAL "ui")
    if(folder IN_LIST VP_SCREENS AND DEFINED rank_${folder}/ui)
      set(part ${folder}/ui)
    else()
      set(problem "${folder}/ui is not a declared screens library")
    endif()
  else()
    set(part ${folder})
  endif()
  set(${out_part} "${part}" PARENT_SCOPE)
  set(${out_problem} "${problem}" PARENT_SCOPE)
endfunction()

# Whether a file of part <from> may include <rel> of part <to>; if not, why.
function(wall_between from to rel out_problem)
  set(problem "")
  set(from_rank ${rank_${from}})
  set(to_rank ${rank_${to}})
  if(from STREQUAL to OR from STREQUAL "top")
    # its own part, or the entry point, which sits above everything
  elseif(from_rank LESS 10)
    if(to_rank GREATER_EQUAL 20)
      set(problem "points up from ${from} to app/'s top")
    elseif(to_rank GREATER_EQUAL 10)
      set(problem "is a screens header (${to}) in logic")
    elseif(to_rank GREATER from_rank)
      set(problem "points up from ${from} to ${to}")
    elseif(to_rank EQUAL from_rank AND NOT to IN_LIST VP_DEPENDS_${from})
      set(problem "uses ${to}, which ${from} does not declare")
    endif()
  elseif(to_rank LESS 10 OR to_rank GREATER_EQUAL 20)
    # any logic, and the host contract
  elseif(to_rank EQUAL 13 AND from_rank EQUAL 12)
    # The frame's own pages (the activity log) open a subsystem's page by its route alone.
    string(REGEX REPLACE "/ui$" "" feature "${to}")
    if(NOT rel STREQUAL "${feature}/ui/routes.h")
      set(problem "points up from ${from} to ${to}")
    endif()
  elseif(to_rank GREATER from_rank)
    set(problem "points up from ${from} to ${to}")
  elseif(to_rank EQUAL 13 AND from_rank EQUAL 13)
    string(REGEX REPLACE "/ui$" "" feature "${to}")
    if(NOT rel STREQUAL "${feature}/ui/routes.h")
      set(problem "is inside ${feature}/ui, of which another subsystem's screens may include only ${feature}/ui/routes.h")
    endif()
  endif()
  set(${out_problem} "${problem}" PARENT_SCOPE)
endfunction()

set(problems "")
file(GLOB_RECURSE sources RELATIVE ${app_dir} LIST_DIRECTORIES false
  ${app_dir}/*.h ${app_dir}/*.hh ${app_dir}/*.hpp ${app_dir}/*.hxx ${app_dir}/*.inl ${app_dir}/*.ipp
  ${app_dir}/*.c ${app_dir}/*.cc ${app_dir}/*.cpp ${app_dir}/*.cxx)
list(SORT sources)
foreach(rel IN LISTS sources)
  part_of("${rel}" part problem)
  if(problem)
    string(APPEND problems "${rel}: ${problem}\n")
    continue()
  endif()
  get_filename_component(folder "${rel}" DIRECTORY)
  get_filename_component(name "${rel}" NAME)
  set(is_route_header FALSE)
  if(rank_${part} EQUAL 13 AND name STREQUAL "routes.h" AND rel STREQUAL "${part}/routes.h")
    set(is_route_header TRUE)
  endif()

  # Every directive that pulls in a file, in any spelling the compiler takes: # or its digraph
  # %:, blanks or comments around it, include or GCC's import.
  file(STRINGS ${app_dir}/${rel} lines REGEX "(#|%:).*(include|import)")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " line "${line}")
    if(NOT line MATCHES "^[ \t]*(#|%:)[ \t]*(include|import)")
      continue()
    endif()
    if(NOT line MATCHES "^[ \t]*(#|%:)[ \t]*(include|import)[ \t]*([<\"])([^>\"]+)[>\"]")
      string(STRIP "${line}" line)
      string(APPEND problems "${rel}: cannot read \"${line}\" (name the header in quotes or angle brackets)\n")
      continue()
    endif()
    set(quoted FALSE)
    if(CMAKE_MATCH_3 STREQUAL "\"")
      set(quoted TRUE)
    endif()
    set(header "${CMAKE_MATCH_4}")
    if(quoted)
      set(shown "\"${header}\"")
    else()
      set(shown "<${header}>")
    endif()

    # Where the compiler finds it: beside the file for a quoted include, else from app/.
    set(target "")
    if(quoted)
      cmake_path(SET beside NORMALIZE "${app_dir}/${folder}/${header}")
      if(EXISTS "${beside}" AND NOT IS_DIRECTORY "${beside}")
        set(target "${beside}")
      endif()
    endif()
    if(target STREQUAL "" AND IS_ABSOLUTE "${header}")
      # The path as written, which may still lead into app/.
      cmake_path(SET target NORMALIZE "${header}")
    elseif(target STREQUAL "")
      cmake_path(SET target NORMALIZE "${app_dir}/${header}")
    endif()
    set(target_rel "")
    string(FIND "${target}" "${app_dir}/" at)
    if(at EQUAL 0)
      string(LENGTH "${app_dir}/" skip)
      string(SUBSTRING "${target}" ${skip} -1 inside)
      string(REGEX MATCH "^[^/]+" first "${inside}")
      if(inside MATCHES "/" AND DEFINED "project_folder_${first}")
        set(target_rel "${inside}")
      elseif(NOT inside MATCHES "/" AND EXISTS "${target}" AND NOT IS_DIRECTORY "${target}")
        set(target_rel "${inside}")
      endif()
    endif()

    set(problem "")
    if(target_rel STREQUAL "")
      # Not the project's: only QtWidgets matters, in logic and in a route header.
      if(header MATCHES "(^|/)Qt[A-Za-z]*Widgets(/|$)" OR DEFINED "widget_header_${header}")
        if(rank_${part} LESS 10)
          set(problem "is a widgets header in logic")
        elseif(is_route_header)
          set(problem "is a widgets header in a route header, which holds plain structs")
        endif()
      endif()
    else()
      part_of("${target_rel}" target_part target_problem)
      if(target_problem)
        set(problem "reaches ${target_rel}: ${target_problem}")
      else()
        wall_between(${part} ${target_part} "${target_rel}" problem)
        if(problem STREQUAL "" AND is_route_header AND rank_${target_part} GREATER_EQUAL 10
            AND NOT target_rel MATCHES "/ui/routes\\.h$")
          set(problem "is a screens header (${target_part}) in a route header, which other subsystems include")
        endif()
        if(NOT target_rel STREQUAL header AND NOT problem STREQUAL "")
          string(APPEND problem " (it is ${target_rel})")
        endif()
      endif()
    endif()
    if(NOT problem STREQUAL "")
      string(APPEND problems "${rel}: ${shown} ${problem}\n")
    endif()
  endforeach()
endforeach()

if(problems)
  # Printed as they are (a fatal error's text is rewrapped), then the failure.
  message(NOTICE "Includes that cross a wall:\n${problems}")
  message(FATAL_ERROR "Includes cross the walls between layers, subsystems and screens")
endif()
list(LENGTH sources count)
message(STATUS "Includes of ${count} files keep to the walls")
if(DEFINED STAMP)
  file(TOUCH ${STAMP})
endif()

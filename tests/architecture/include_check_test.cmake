# Plants each kind of wall-crossing include in a small tree and expects the include check to
# refuse it with the reason; a tree that keeps to the walls must pass.
#
# cmake -DCHECK=<check_includes.cmake> -DWORK=<scratch folder> -P include_check_test.cmake

cmake_minimum_required(VERSION 3.25)

set(manifest ${WORK}/manifest.cmake)
set(widgets ${WORK}/QtWidgets)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${manifest} "set(VP_SUBSYSTEMS \"orders;counter;customers\")\nset(VP_DEPENDS_orders \"customers\")\nset(VP_DEPENDS_counter \"orders;customers\")\nset(VP_DEPENDS_customers \"\")\n")
file(WRITE ${widgets}/QLabel "")
file(WRITE ${widgets}/qlabel.h "")
file(WRITE ${widgets}/QtWidgets "")

# A tree that keeps to the walls: downward includes, declared siblings, widgets only in ui/.
function(write_clean_tree app)
  file(WRITE ${app}/platform/clock.h "#include <QString>\n#include <string>\n")
  file(WRITE ${app}/database/rows.h "#include \"platform/clock.h\"\n")
  file(WRITE ${app}/shell/formatters.h "#include \"database/rows.h\"\n#include \"platform/clock.h\"\n")
  file(WRITE ${app}/shell/ui/theme.h "#include <QLabel>\n#include <QtWidgets/QWidget>\n#include \"shell/formatters.h\"\n")
  file(WRITE ${app}/customers/search.h "#include \"shell/formatters.h\"\n")
  file(WRITE ${app}/orders/order.h "#include \"customers/search.h\"\n#include \"local.h\"\n")
  file(WRITE ${app}/orders/ui/detail.cpp "#include \"orders/order.h\"\n#include \"shell/ui/theme.h\"\n#include <QLabel>\n")
  file(WRITE ${app}/counter/ui/screen.cpp "#include \"orders/ui/detail.h\"\n#include \"customers/search.h\"\n")
  # Screens use any logic and open another feature's screens through its routes.h.
  file(WRITE ${app}/customers/ui/list.cpp "#include \"orders/ui/routes.h\"\n#include \"orders/order.h\"\n")
  file(WRITE ${app}/shell/ui/log.cpp "#include \"orders/ui/routes.h\"\n")
  file(WRITE ${app}/app_entry.cpp "#include \"counter/ui/screen.h\"\n")
endfunction()

function(run_check app out_result out_output)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DAPP_DIR=${app} -DMANIFEST=${manifest} -DWIDGETS_DIR=${widgets} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

set(failures "")

write_clean_tree(${WORK}/clean)
run_check(${WORK}/clean result output)
if(NOT result EQUAL 0)
  string(APPEND failures "clean tree was refused:\n${output}\n")
endif()

# Each case: a name, the file to plant, its text, and the words the refusal must contain.
set(cases
  "upward|database/upward.h|#include \"shell/formatters.h\"|points up from database to shell"
  "upward_from_shell|shell/upward.cpp|#include \"orders/order.h\"|points up from shell to orders"
  "bare_widget|shell/bare.cpp|#include <QLabel>|widgets header <QLabel>"
  "module_widget|orders/module.h|#include <QtWidgets/QPushButton>|widgets header <QtWidgets/QPushButton>"
  "lower_case_widget|platform/lower.h|#  include <qlabel.h>|widgets header <qlabel.h>"
  "ui_header|orders/uses_ui.cpp|#include \"shell/ui/theme.h\"|screen header \"shell/ui/theme.h\" outside a ui/ folder"
  "sibling|customers/sibling.cpp|#include \"orders/order.h\"|uses orders, which customers does not declare"
  "sibling_ui|orders/ui/sibling.cpp|#include \"counter/ui/screen.h\"|uses counter, which orders does not declare"
  "frame_to_feature_ui|shell/ui/up.cpp|#include \"orders/ui/detail.h\"|points up from shell to orders"
  "kit_logic|kit/chip.h|#include \"orders/order.h\"|points up from kit to orders"
  "unknown_folder|reports/x.cpp|#include \"shell/formatters.h\"|folder reports is not a declared layer"
)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  list(GET parts 2 text)
  list(GET parts 3 expected)
  set(app ${WORK}/${name})
  write_clean_tree(${app})
  file(WRITE ${app}/${file} "${text}\n")
  run_check(${app} result output)
  if(result EQUAL 0)
    string(APPEND failures "${name}: the check passed a tree with ${file}\n")
  else()
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1)
      string(APPEND failures "${name}: expected \"${expected}\" in:\n${output}\n")
    endif()
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()

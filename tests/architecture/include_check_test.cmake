# Plants each kind of wall-crossing include in a small two-storey tree and expects the include
# check to refuse it, naming the file and the reason; includes that keep to the walls, planted
# the same way, must pass, as must the tree itself.
#
# cmake -DCHECK=<check_includes.cmake> -DWORK=<scratch folder> -P include_check_test.cmake

cmake_minimum_required(VERSION 3.25)

set(manifest ${WORK}/manifest.cmake)
set(widgets ${WORK}/QtWidgets)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${manifest} [=[
set(VP_LAYERS "platform;database;shell")
set(VP_SUBSYSTEMS "customers;orders;counter;sync")
set(VP_DEPENDS_customers "")
set(VP_DEPENDS_orders "customers")
set(VP_DEPENDS_counter "orders;customers")
set(VP_DEPENDS_sync "orders")
set(VP_SCREENS "platform;shell;customers;orders;counter")
set(VP_KIT "kit")
]=])
file(WRITE ${widgets}/QLabel "")
file(WRITE ${widgets}/qlabel.h "")
file(WRITE ${widgets}/QWidget "")
file(WRITE ${widgets}/QtWidgets "")

# A tree that keeps to the walls. Logic: downward includes and declared siblings, quoted,
# angle-bracket and relative. Screens: any logic, the parts below, the own subsystem's screens
# and another subsystem's routes.h. The entry point at the top includes anything.
function(write_clean_tree app)
  file(WRITE ${app}/host_interface.h "#include <QStringList>\n")
  file(WRITE ${app}/platform/clock.h "#include <QString>\n#include <string>\n#include \"sqlite3.h\"\n")
  file(WRITE ${app}/platform/sql/query.h "#include \"../clock.h\"\n")
  file(WRITE ${app}/platform/ui/print_service.h "#include <QWidget>\n#include \"platform/clock.h\"\n")
  file(WRITE ${app}/database/rows.h "#include \"platform/clock.h\"\n#include <platform/sql/query.h>\n")
  file(WRITE ${app}/shell/formatters.h "#include \"database/rows.h\"\n#include \"platform/clock.h\"\n")
  file(WRITE ${app}/kit/card.h "#include <QLabel>\n#include \"shell/formatters.h\"\n#include \"platform/ui/print_service.h\"\n")
  file(WRITE ${app}/shell/ui/frame.h
    "#include <QtWidgets/QWidget>\n#include \"kit/card.h\"\n#include \"platform/ui/print_service.h\"\n#include \"host_interface.h\"\n")
  file(WRITE ${app}/customers/search.h "#include \"shell/formatters.h\"\n")
  file(WRITE ${app}/customers/ui/routes.h "#include \"customers/search.h\"\n#include <functional>\n")
  file(WRITE ${app}/customers/ui/customer_dialog.h "#include <QWidget>\n#include \"customers/ui/routes.h\"\n")
  file(WRITE ${app}/orders/local.h "#include <vector>\n")
  file(WRITE ${app}/orders/order.h "#include \"customers/search.h\"\n#include \"local.h\"\n#include \"../customers/search.h\"\n")
  file(WRITE ${app}/orders/ui/routes.h "#include \"orders/order.h\"\n#include \"customers/ui/routes.h\"\n")
  file(WRITE ${app}/orders/ui/order_screen_hooks.h "#include <QWidget>\n")
  file(WRITE ${app}/orders/ui/detail.h "#include \"order_screen_hooks.h\"\n#include \"routes.h\"\n")
  file(WRITE ${app}/orders/ui/detail.cpp
    "#include \"orders/ui/detail.h\"\n#include \"orders/order.h\"\n#include \"shell/ui/frame.h\"\n#include <QLabel>\n#include \"customers/ui/routes.h\"\n")
  file(WRITE ${app}/counter/ui/new_order_screen.h "#include \"orders/ui/routes.h\"\n#include <customers/ui/routes.h>\n")
  file(WRITE ${app}/counter/ui/screen.cpp "#include \"new_order_screen.h\"\n#include \"customers/search.h\"\n#include \"kit/card.h\"\n")
  file(WRITE ${app}/sync/client.cpp "#include \"orders/order.h\"\n#include \"client.moc\"\n")
  file(WRITE ${app}/app_entry.cpp "#include \"counter/ui/new_order_screen.h\"\n#include \"orders/ui/detail.h\"\n#include \"host_interface.h\"\n")
endfunction()

function(run_check app out_result out_output)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DAPP_DIR=${app} -DMANIFEST=${manifest} -DWIDGETS_DIR=${widgets}
      -DSTAMP=${app}.stamp -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

set(failures "")

write_clean_tree(${WORK}/clean)
run_check(${WORK}/clean result output)
if(NOT result EQUAL 0)
  string(APPEND failures "clean tree was refused:\n${output}\n")
elseif(NOT EXISTS ${WORK}/clean.stamp)
  string(APPEND failures "clean tree passed but the stamp the build waits for was not written\n")
endif()

# Each case: a name, the file to plant, its text, the words the refusal must contain (PASS: the
# tree must still pass), and an optional line for the list of crossings being removed.
set(cases
  # Logic pointing up, however the include is written.
  "upward|database/upward.h|#include \"shell/formatters.h\"|points up from database to shell"
  "upward_angle|database/upward_angle.h|#include <shell/formatters.h>|<shell/formatters.h> points up from database to shell"
  "upward_from_shell|shell/upward.cpp|#include \"orders/order.h\"|points up from shell to orders"
  "upward_relative|platform/sql/upward.cpp|#include \"../../database/rows.h\"|points up from platform to database (it is database/rows.h)"
  "logic_to_top|shell/host.cpp|#include \"host_interface.h\"|points up from shell to app/'s top"
  # Logic reaching into the screens storey.
  "ui_header|orders/uses_ui.cpp|#include \"shell/ui/frame.h\"|\"shell/ui/frame.h\" is a screens header (shell/ui) in logic"
  "ui_angle|orders/hooks_angle.cpp|#include <orders/ui/order_screen_hooks.h>|<orders/ui/order_screen_hooks.h> is a screens header (orders/ui) in logic"
  "ui_relative|orders/hooks_relative.cpp|#include \"ui/order_screen_hooks.h\"|is a screens header (orders/ui) in logic (it is orders/ui/order_screen_hooks.h)"
  "ui_dotdot|orders/next_step.cpp|#include \"../counter/ui/new_order_screen.h\"|is a screens header (counter/ui) in logic (it is counter/ui/new_order_screen.h)"
  "ui_routes_in_logic|orders/routes_user.cpp|#include \"customers/ui/routes.h\"|is a screens header (customers/ui) in logic"
  "kit_in_logic|customers/uses_kit.cpp|#include \"kit/card.h\"|is a screens header (kit) in logic"
  "kit_angle_in_logic|platform/uses_kit.cpp|#include <kit/card.h>|is a screens header (kit) in logic"
  # QtWidgets in logic, in every spelling the compiler accepts.
  "bare_widget|shell/bare.cpp|#include <QLabel>|<QLabel> is a widgets header in logic"
  "module_widget|orders/module.h|#include <QtWidgets/QPushButton>|<QtWidgets/QPushButton> is a widgets header in logic"
  "lower_case_widget|platform/lower.h|#  include <qlabel.h>|<qlabel.h> is a widgets header in logic"
  "whole_module|database/all.h|#include <QtWidgets>|<QtWidgets> is a widgets header in logic"
  "quoted_widget|shell/quoted.cpp|#include \"QLabel\"|\"QLabel\" is a widgets header in logic"
  "qt_folder_widget|shell/qt_folder.cpp|#include <qt6/QtWidgets/QLabel>|<qt6/QtWidgets/QLabel> is a widgets header in logic"
  "other_widgets_module|customers/svg.cpp|#include <QtSvgWidgets/QSvgWidget>|<QtSvgWidgets/QSvgWidget> is a widgets header in logic"
  # Logic siblings a subsystem does not declare.
  "sibling|customers/sibling.cpp|#include \"orders/order.h\"|uses orders, which customers does not declare"
  "sibling_relative|customers/sibling_relative.cpp|#include \"../orders/order.h\"|uses orders, which customers does not declare"
  "sibling_angle|sync/sibling_angle.cpp|#include <customers/search.h>|uses customers, which sync does not declare"
  # One subsystem's screens reaching another's past its routes.h.
  "other_feature_ui|orders/ui/other.cpp|#include \"counter/ui/new_order_screen.h\"|\"counter/ui/new_order_screen.h\" is inside counter/ui, of which another subsystem's screens may include only counter/ui/routes.h"
  "other_feature_ui_angle|counter/ui/hooks.cpp|#include <orders/ui/order_screen_hooks.h>|is inside orders/ui"
  "other_feature_ui_dotdot|orders/ui/next.cpp|#include \"../../counter/ui/new_order_screen.h\"|is inside counter/ui"
  "other_feature_routes_lookalike|counter/ui/look.cpp|#include \"orders/ui/detail/routes.h\"|is inside orders/ui"
  # The lower parts of the screens storey pointing up.
  "kit_to_frame|kit/frame_user.cpp|#include \"shell/ui/frame.h\"|points up from kit to shell/ui"
  "kit_to_feature_ui|kit/feature_user.cpp|#include \"orders/ui/detail.h\"|points up from kit to orders/ui"
  "kit_to_routes|kit/routes_user.cpp|#include <orders/ui/routes.h>|points up from kit to orders/ui"
  "platform_ui_to_kit|platform/ui/kit_user.cpp|#include \"kit/card.h\"|points up from platform/ui to kit"
  "frame_to_feature_ui|shell/ui/feature_user.cpp|#include \"customers/ui/customer_dialog.h\"|points up from shell/ui to customers/ui"
  # A routes.h is what other subsystems include, so it holds plain structs.
  "routes_own_ui|orders/ui/routes.h|#include \"order_screen_hooks.h\"|is a screens header (orders/ui) in a route header"
  "routes_frame|customers/ui/routes.h|#include \"shell/ui/frame.h\"|is a screens header (shell/ui) in a route header"
  "routes_widget|customers/ui/routes.h|#include <QWidget>|<QWidget> is a widgets header in a route header"
  # Files and folders outside the declared parts, and includes the check cannot read.
  "unknown_folder|reports/x.cpp|#include \"shell/formatters.h\"|folder reports is not a declared layer"
  "undeclared_screens|database/ui/x.h|#include <QWidget>|database/ui is not a declared screens library"
  "screens_without_library|sync/ui/x.h|#include <QWidget>|sync/ui is not a declared screens library"
  "deeper_ui|orders/parts/ui/x.h|#include <QWidget>|screens live directly in a ui/ folder"
  "kit_ui_folder|kit/ui/x.h|#include <QWidget>|the kit is screens already"
  "include_into_undeclared|orders/x.cpp|#include \"database/ui/x.h\"|reaches database/ui/x.h: database/ui is not a declared screens library"
  "digraph|orders/digraph.cpp|%:include \"kit/card.h\"|is a screens header (kit) in logic"
  "comment_before|orders/comment_before.cpp|/* the frame */ #include \"shell/ui/frame.h\"|is a screens header (shell/ui) in logic"
  "comment_inside|shell/comment_inside.cpp|#/* widgets */include <QLabel>|<QLabel> is a widgets header in logic"
  "gcc_import|database/imported.h|#import \"shell/formatters.h\"|points up from database to shell"
  "absolute_path|orders/absolute.cpp|#include \"@APP@/orders/ui/order_screen_hooks.h\"|is a screens header (orders/ui) in logic (it is orders/ui/order_screen_hooks.h)"
  "macro_include|orders/macro.cpp|#include ORDER_HEADER|cannot read \"#include ORDER_HEADER\""
  "include_next|platform/next.h|#include_next <QString>|cannot read"
  # Includes that keep to the walls, written the ways the refusals above are.
  "same_feature_ui|orders/ui/same.cpp|#include \"orders/ui/detail.h\"\n#include <orders/ui/order_screen_hooks.h>\n#include \"detail.h\"|PASS"
  "frame_to_routes|shell/ui/routes_user.cpp|#include \"orders/ui/routes.h\"|PASS"
  "other_feature_routes|counter/ui/routes_user.cpp|#include \"orders/ui/routes.h\"\n#include <customers/ui/routes.h>\n#include \"../../orders/ui/routes.h\"|PASS"
  "screens_use_any_logic|customers/ui/any.cpp|#include \"orders/order.h\"\n#include <database/rows.h>\n#include \"kit/card.h\"\n#include \"shell/ui/frame.h\"|PASS"
  "kit_uses_logic|kit/logic_user.cpp|#include \"customers/search.h\"\n#include <platform/ui/print_service.h>\n#include <QWidget>|PASS"
  "frame_uses_kit|shell/ui/kit_user.cpp|#include <kit/card.h>\n#include \"shell/formatters.h\"\n#include \"frame.h\"|PASS"
  "declared_sibling|counter/uses.cpp|#include \"orders/order.h\"\n#include <customers/search.h>\n#include \"../orders/local.h\"|PASS"
  "not_the_projects|platform/outside.cpp|// #include \"kit/card.h\" was here\n#if 0 // no include\n#endif\n#include \"sqlite3.h\"\n#include \"../../../outside.h\"\n#include <nlohmann/json.hpp>\n#include \"ui/missing.h\"|PASS"
  "top_uses_anything|app_more.cpp|#include \"orders/ui/order_screen_hooks.h\"\n#include <kit/card.h>\n#include <QLabel>|PASS"
)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  list(GET parts 2 text)
  list(GET parts 3 expected)
  set(app ${WORK}/${name})
  write_clean_tree(${app})
  string(REPLACE "@APP@" "${app}" text "${text}")
  file(WRITE ${app}/${file} "${text}\n")
  run_check(${app} result output)
  if(expected STREQUAL "PASS")
    if(NOT result EQUAL 0)
      string(APPEND failures "${name}: the check refused ${file}:\n${output}\n")
    endif()
  elseif(result EQUAL 0)
    string(APPEND failures "${name}: the check passed a tree with ${file}\n")
  elseif(EXISTS ${app}.stamp)
    string(APPEND failures "${name}: the check refused ${file} but wrote the stamp the build waits for\n")
  else()
    string(FIND "${output}" "${file}: " at_file)
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1 OR at_file EQUAL -1)
      string(APPEND failures "${name}: expected \"${file}: ... ${expected}\" in:\n${output}\n")
    endif()
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()

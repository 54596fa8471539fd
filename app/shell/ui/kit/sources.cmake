# The UI kit: the widgets and looks every screen shares, one widget to a file.
target_sources(ui_kit PRIVATE
  shell/ui/kit/theme.cpp
  shell/ui/kit/style.cpp
  shell/ui/kit/wheel_guard.cpp
  shell/ui/kit/icon.cpp
  shell/ui/kit/card.cpp
  shell/ui/kit/switch.cpp
  shell/ui/kit/snack_bar.cpp
  shell/ui/kit/navigator.cpp
  shell/ui/kit/async_value_view.cpp
  shell/ui/kit/icon_button.cpp
  shell/ui/kit/page_title_bar.cpp
  shell/ui/kit/scroll_column.cpp
  shell/ui/kit/list_view_with_room.cpp
  shell/ui/kit/painted_rows.cpp
  shell/ui/kit/empty_list_note.cpp
  shell/ui/kit/centred_row.cpp
  shell/ui/kit/chip_scroll_row.cpp
  shell/ui/kit/body_slot.cpp
  shell/ui/kit/avatar.cpp
  shell/ui/kit/text_button.cpp
  shell/ui/kit/dialog_heading.cpp
  shell/ui/kit/answer_dialog.cpp
  shell/ui/kit/segment_button.cpp
  shell/ui/kit/floating_button.cpp
  shell/ui/kit/wrap_layout.cpp
  shell/ui/kit/date_time_pickers.cpp
  shell/ui/kit/growing_text.cpp
  shell/ui/kit/saving_dialog.cpp
  shell/ui/kit/filled_button.cpp
  shell/ui/kit/plain_text.cpp
  shell/ui/kit/clamped_text.cpp
  shell/ui/kit/section_card.cpp
  shell/ui/kit/label_value_row.cpp
  shell/ui/kit/press_wash.cpp
  shell/ui/kit/money_row.cpp
  shell/ui/kit/total_row.cpp
  shell/ui/kit/customer_info_row.cpp
  shell/ui/kit/today_figure_tile.cpp
  shell/ui/kit/big_action_button.cpp
  shell/ui/kit/qr_code_view.cpp
)

# The icon names and their characters in the icon font, from the map that the font's Debian
# package ships beside it, so every Material name the font has can be used by name.
set(VOSTRAPINE_ICON_NAMES "/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"
  CACHE FILEPATH "The name-to-character map of the Material Design icon font")
if(NOT EXISTS "${VOSTRAPINE_ICON_NAMES}")
  message(FATAL_ERROR "${VOSTRAPINE_ICON_NAMES} is missing: scripts/install-deps installs it "
    "(Debian package fonts-material-design-icons-iconfont)")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VOSTRAPINE_ICON_NAMES}")
file(READ "${VOSTRAPINE_ICON_NAMES}" vp_icon_map)
string(REGEX MATCHALL "\"[a-z0-9_]+\": [0-9a-f]+" vp_icon_pairs "${vp_icon_map}")
list(REMOVE_DUPLICATES vp_icon_pairs)
list(LENGTH vp_icon_pairs vp_icon_count)
if(vp_icon_count LESS 1000)
  message(FATAL_ERROR "${VOSTRAPINE_ICON_NAMES} names only ${vp_icon_count} icons: not the map expected")
endif()
list(JOIN vp_icon_pairs "\n" vp_icon_lines)
string(REGEX REPLACE "\"([a-z0-9_]+)\": ([0-9a-f]+)" "{\"\\1\", 0x\\2}," vp_icon_lines "${vp_icon_lines}")
file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/shell/ui/kit/material_icon_names.inc"
  CONTENT "// Generated from ${VOSTRAPINE_ICON_NAMES}\n${vp_icon_lines}\n" @ONLY)
target_include_directories(ui_kit PRIVATE "${CMAKE_CURRENT_BINARY_DIR}")

# The UI kit: the widgets and looks every screen shares, one widget to a file.
target_sources(ui_kit PRIVATE
  kit/theme.cpp
  kit/text_role.cpp
  kit/style.cpp
  kit/wheel_guard.cpp
  kit/enter_key.cpp
  kit/focus_keeper.cpp
  kit/icon.cpp
  kit/card.cpp
  kit/switch.cpp
  kit/snack_bar.cpp
  kit/navigator.cpp
  kit/async_value_view.cpp
  kit/icon_button.cpp
  kit/shortcut_keys.cpp
  kit/page_title_bar.cpp
  kit/tab_page_title.cpp
  kit/scroll_column.cpp
  kit/list_view_with_room.cpp
  kit/painted_rows.cpp
  kit/empty_list_note.cpp
  kit/centred_row.cpp
  kit/chip.cpp
  kit/chip_scroll_row.cpp
  kit/chip_wrap_row.cpp
  kit/body_slot.cpp
  kit/avatar.cpp
  kit/text_button.cpp
  kit/dialog_heading.cpp
  kit/answer_dialog.cpp
  kit/segment_button.cpp
  kit/floating_button.cpp
  kit/wrap_layout.cpp
  kit/date_time_pickers.cpp
  kit/kit_calendar.cpp
  kit/date_range_picker.cpp
  kit/growing_text.cpp
  kit/saving_dialog.cpp
  kit/filled_button.cpp
  kit/plain_text.cpp
  kit/clamped_text.cpp
  kit/section_card.cpp
  kit/label_value_row.cpp
  kit/press_wash.cpp
  kit/money_row.cpp
  kit/total_row.cpp
  kit/info_row.cpp
  kit/figure_tile.cpp
  kit/big_action_button.cpp
  kit/qr_code_view.cpp
  kit/amount_field.cpp
  kit/affix_field.cpp
  kit/choice_row.cpp
  kit/payment_method_picker.cpp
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
file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/kit/material_icon_names.inc"
  CONTENT "// Generated from ${VOSTRAPINE_ICON_NAMES}\n${vp_icon_lines}\n" @ONLY)
target_include_directories(ui_kit PRIVATE "${CMAKE_CURRENT_BINARY_DIR}")

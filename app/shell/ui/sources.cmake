target_sources(shell_ui PRIVATE
  shell/ui/country_currency_picker.cpp
  shell/ui/brand_mark.cpp
  shell/ui/app_main.cpp
  shell/ui/app_root.cpp
  shell/ui/program_quit.cpp
  shell/ui/session_gate.cpp
  shell/ui/database_error_view.cpp
  shell/ui/lock_screen.cpp
  shell/ui/setup_screen.cpp
  shell/ui/home_shell.cpp
  shell/ui/shell_shortcuts.cpp
  shell/ui/more_menu.cpp
  shell/ui/screen_registry.cpp
  shell/ui/trash_sections.cpp
  shell/ui/shell_screens.cpp
  shell/ui/choose_save_location.cpp
  shell/ui/signed_in_write.cpp
  shell/ui/staff_screen.cpp
  shell/ui/staff_list_model.cpp
  shell/ui/staff_list_view.cpp
  shell/ui/activity_log_screen.cpp
  shell/ui/shop_settings_screen.cpp
  shell/ui/shop_logo_row.cpp
  shell/ui/printer_picker.cpp
  shell/ui/garment_tags_screen.cpp
  shell/ui/country_currency_section.cpp
  shell/ui/order_types_section.cpp
  shell/ui/order_stages_screen.cpp
)
if(WIN32)
  target_sources(shell_ui PRIVATE shell/ui/termination_signal_win.cpp)
else()
  target_sources(shell_ui PRIVATE shell/ui/termination_signal_posix.cpp)
endif()

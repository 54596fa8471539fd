target_sources(app_ui PRIVATE
  shell/ui/theme.cpp
  shell/ui/navigator.cpp
  shell/ui/snack_bar.cpp
  shell/ui/async_value_view.cpp
  shell/ui/shared_parts.cpp
  shell/ui/qr_code_view.cpp
  shell/ui/country_currency_picker.cpp
  shell/ui/brand_mark.cpp
  shell/ui/app_main.cpp
  shell/ui/app_root.cpp
  shell/ui/session_gate.cpp
  shell/ui/lock_screen.cpp
  shell/ui/setup_screen.cpp
  shell/ui/home_shell.cpp
  shell/ui/more_menu.cpp
)

target_sources(app_core PRIVATE
  shell/settings_globals.cpp
  shell/settings_providers.cpp
  shell/country_currency.cpp
  shell/formatters.cpp
  shell/order_types.cpp
  shell/workflow.cpp
  shell/problem_log.cpp
  shell/error_hooks.cpp
  shell/staff.cpp
  shell/current_user.cpp
  shell/activity_log.cpp
  shell/shop_setup.cpp
  shell/lock_model.cpp
  shell/permissions.cpp
  shell/activity_queries.cpp
  shell/shop_settings.cpp
)

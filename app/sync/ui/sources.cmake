target_sources(sync_ui PRIVATE
  sync/ui/add_device_dialog.cpp
  sync/ui/sync_screen.cpp
  sync/ui/sync_screen_dialogs.cpp
  sync/ui/sync_status_screens.cpp
  sync/ui/sync_status_tile.cpp
  sync/ui/join_code_dialog.cpp
  sync/ui/join_from_welcome.cpp
  sync/ui/joining_shop_view.cpp
  sync/ui/sync_screen_services.cpp
  sync/ui/sync_screens.cpp
)

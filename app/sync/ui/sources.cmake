target_sources(sync_ui PRIVATE
  sync/ui/add_device_dialog.cpp
  sync/ui/sync_screen.cpp
  sync/ui/sync_screen_dialogs.cpp
)

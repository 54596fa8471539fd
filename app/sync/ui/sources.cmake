target_sources(sync_ui PRIVATE
  sync/ui/add_device_dialog.cpp
  sync/ui/sync_status_screens.cpp
  sync/ui/sync_status_tile.cpp
)

target_sources(sync_ui PRIVATE
  sync/ui/add_device_dialog.cpp
)

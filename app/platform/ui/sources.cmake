target_sources(app_ui PRIVATE
  platform/ui/widget_file_dialogs.cpp
)

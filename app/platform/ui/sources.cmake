target_sources(platform_ui PRIVATE
  platform/ui/widget_file_dialogs.cpp
  platform/ui/qt_printing.cpp
)

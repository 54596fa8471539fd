target_sources(platform PRIVATE
  platform/clock.cpp
  platform/uuid.cpp
  platform/crypto.cpp
  platform/record_envelope.cpp
  platform/platform_services.cpp
  platform/machine_id.cpp
  platform/file_dialogs.cpp
  platform/share.cpp
  platform/url_opener.cpp
  platform/desktop_url_opener.cpp
  platform/link_handler.cpp
  platform/links.cpp
  platform/standard_paths.cpp
  platform/app_version.cpp
  platform/installer.cpp
  platform/system_theme.cpp
  platform/print/pdf_raster.cpp
  platform/print/bit_picture_pdf.cpp
  platform/print/roll_printing.cpp
  platform/sql/debug_check.cpp
  platform/sql/sqlite_handles.cpp
  platform/sql/table_def.cpp
  platform/sql/result_row.cpp
  platform/sql/field_codec.cpp
  platform/sql/connection.cpp
  platform/sql/migration.cpp
  platform/sql/like_pattern.cpp
  platform/sql/database.h
  platform/sql/database.cpp
  platform/state/rebuild_scheduler.h
  platform/state/rebuild_scheduler.cpp
)

# The machine identifier and the desktop notifications come from the system: the registry and
# toast notifications on Windows, /etc/machine-id and D-Bus elsewhere.
if(WIN32)
  target_sources(platform PRIVATE platform/machine_id_win.cpp platform/notifications_win.cpp platform/installer_win.cpp)
else()
  target_sources(platform PRIVATE platform/dbus_notifications.cpp)
endif()

target_sources(platform PRIVATE
  platform/clock.cpp
  platform/uuid.cpp
  platform/crypto.cpp
  platform/platform_services.cpp
  platform/standard_paths.cpp
  platform/app_version.cpp
  platform/system_theme.cpp
  platform/sql/table_def.cpp
  platform/sql/result_row.cpp
  platform/sql/field_codec.cpp
  platform/sql/connection.cpp
  platform/sql/migration.cpp
  platform/sql/database.h
  platform/sql/database.cpp
  platform/state/rebuild_scheduler.h
  platform/state/rebuild_scheduler.cpp
)

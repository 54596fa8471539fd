target_sources(database PRIVATE
  database/ids.cpp
  database/tables/all_tables.cpp
  database/settings_store.cpp
  database/schema_steps.cpp
  database/sync_capture.cpp
  database/stage_counts.cpp
  database/seed.cpp
  database/data_folder_lock.cpp
  database/database_file_check.cpp
  database/app_database.cpp
  database/database_providers.cpp
  database/search_index.cpp
)

target_sources(sync PRIVATE
  sync/sync_client.cpp
  sync/sync_records.cpp
  sync/sync_engine.cpp
)

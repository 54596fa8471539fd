target_sources(sync PRIVATE
  sync/after_pull_rules.cpp
  sync/pairing_code.cpp
  sync/pairing_invite.cpp
  sync/shop_membership.cpp
  sync/sync_apply.cpp
  sync/sync_client.cpp
  sync/sync_controller.cpp
  sync/sync_consistency.cpp
  sync/sync_engine.cpp
  sync/sync_outbox.cpp
  sync/sync_records.cpp
  sync/sync_run.cpp
  sync/sync_timers.cpp
)

target_sources(backoffice PRIVATE
  backoffice/durable_files.cpp
  backoffice/device_id.cpp
  backoffice/gzip_files.cpp
  backoffice/backups.cpp
  backoffice/backup_job.cpp
  backoffice/restore.cpp
  backoffice/due_reminders.cpp
  backoffice/due_reminder_service.cpp
  backoffice/today_stats.cpp
)

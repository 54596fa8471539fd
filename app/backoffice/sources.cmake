target_sources(backoffice PRIVATE
  backoffice/durable_files.cpp
  backoffice/device_id.cpp
  backoffice/gzip_files.cpp
  backoffice/backups.cpp
  backoffice/backup_job.cpp
  backoffice/restore.cpp
  backoffice/due_reminders.cpp
  backoffice/due_reminder_service.cpp
  backoffice/report_periods.cpp
  backoffice/report_queries.cpp
  backoffice/report_data.cpp
  backoffice/owed_and_waiting.cpp
  backoffice/report_providers.cpp
  backoffice/today_stats.cpp
  backoffice/problem_report.cpp
)

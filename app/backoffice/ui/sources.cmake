target_sources(backoffice_ui PRIVATE
  backoffice/ui/restore_flow.cpp
  backoffice/ui/backup_screen.cpp
  backoffice/ui/backup_schedule.cpp
  backoffice/ui/backoffice_screens.cpp
)

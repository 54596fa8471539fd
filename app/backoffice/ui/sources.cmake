target_sources(backoffice_ui PRIVATE
  backoffice/ui/restore_flow.cpp
  backoffice/ui/backup_screen.cpp
  backoffice/ui/backup_schedule.cpp
  backoffice/ui/backoffice_screens.cpp
  backoffice/ui/dashboard_tips.cpp
  backoffice/ui/home_dashboard_card.cpp
  backoffice/ui/backup_reminder_card.cpp
  backoffice/ui/free_setup_card.cpp
  backoffice/ui/tip_card.cpp
  backoffice/ui/home_dashboard_tiles.cpp
  backoffice/ui/home_dashboard.cpp
)

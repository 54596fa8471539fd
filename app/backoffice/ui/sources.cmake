target_sources(backoffice_ui PRIVATE
  backoffice/ui/restore_flow.cpp
  backoffice/ui/backup_screen.cpp
  backoffice/ui/backup_schedule.cpp
  backoffice/ui/backoffice_screens.cpp
  backoffice/ui/report_figure_card.cpp
  backoffice/ui/report_sections_rows.cpp
  backoffice/ui/report_chart.cpp
  backoffice/ui/report_sections.cpp
  backoffice/ui/owed_and_waiting_section.cpp
  backoffice/ui/reports_screen_body.cpp
  backoffice/ui/reports_screen.cpp
)

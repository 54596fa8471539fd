target_sources(pricing_ui PRIVATE
  pricing/ui/trash_sections.cpp
  pricing/ui/trash_screen.cpp
)

target_sources(pricing_ui PRIVATE
  pricing/ui/affix_field.cpp
  pricing/ui/form_parts.cpp
  pricing/ui/garment_type_dialog.cpp
  pricing/ui/items_tab.cpp
  pricing/ui/price_dialog.cpp
  pricing/ui/price_list_flows.cpp
  pricing/ui/price_list_spreadsheet.cpp
  pricing/ui/prices_screen.cpp
  pricing/ui/pricing_screens.cpp
  pricing/ui/question_dialog.cpp
  pricing/ui/reorder_dialog.cpp
  pricing/ui/service_dialog.cpp
  pricing/ui/service_tag_code.cpp
  pricing/ui/services_tab.cpp
  pricing/ui/speed_and_discount_dialogs.cpp
  pricing/ui/tab_segment.cpp
)

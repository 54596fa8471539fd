target_sources(pricing PRIVATE
  pricing/discount_presets.cpp
  pricing/item_removal.cpp
  pricing/item_writes.cpp
  pricing/price_list_cells.cpp
  pricing/price_list_csv.cpp
  pricing/price_list_import.cpp
  pricing/price_list_key.cpp
  pricing/price_list_providers.cpp
  pricing/price_list_queries.cpp
  pricing/price_list_writes.cpp
  pricing/pulled_price_rules.cpp
  pricing/service_tag_code.cpp
  pricing/service_writes.cpp
  pricing/speed_and_discount_writes.cpp
  pricing/trash_restores.cpp
)

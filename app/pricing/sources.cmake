target_sources(pricing PRIVATE
  pricing/discount_presets.cpp
)

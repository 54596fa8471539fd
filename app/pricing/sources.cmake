target_sources(app_core PRIVATE
  pricing/speeds.cpp
)

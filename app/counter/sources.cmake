target_sources(counter PRIVATE
  counter/new_order_state.cpp
)

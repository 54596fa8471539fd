target_sources(counter PRIVATE
  counter/counter_lines.cpp
  counter/discount_choice.cpp
  counter/draft_autosave.cpp
  counter/item_lines.cpp
  counter/new_order_state.cpp
  counter/new_order_save.cpp
  counter/order_checks.cpp
  counter/order_drafts.cpp
  counter/package_allocation.cpp
  counter/packages_panel.cpp
  counter/ready_by.cpp
  counter/repeat_last_order.cpp
  counter/repeat_skips.cpp
  counter/unfinished_orders.cpp
)

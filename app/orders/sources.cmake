target_sources(orders PRIVATE
  orders/order_cancellation.cpp
  orders/order_creation.cpp
  orders/order_detail_facts.cpp
  orders/order_details.cpp
  orders/order_details_providers.cpp
  orders/order_editing.cpp
  orders/line_edit_choices.cpp
  orders/hand_over_check.cpp
  orders/order_line_changes.cpp
  orders/order_stages.cpp
  orders/order_search.cpp
  orders/order_money.cpp
  orders/order_subtotal.cpp
  orders/collection_reminders.cpp
  orders/payments.cpp
  orders/tag_codes.cpp
)

target_sources(orders_ui PRIVATE
  orders/ui/amount_field.cpp
  orders/ui/choice_row.cpp
  orders/ui/payment_method_picker.cpp
  orders/ui/take_payment_dialog.cpp
  orders/ui/refund_dialog.cpp
  orders/ui/payment_flows.cpp
  orders/ui/tag_scan_listener.cpp
  orders/ui/order_screen_hooks.cpp
  orders/ui/order_detail_cards.cpp
  orders/ui/order_detail_flows.cpp
  orders/ui/order_detail_screen.cpp
  orders/ui/order_detail_route.cpp
  orders/ui/order_screens.cpp
)

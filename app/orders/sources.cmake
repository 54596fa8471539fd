target_sources(orders PRIVATE
  orders/order_details.cpp
  orders/order_details_providers.cpp
)

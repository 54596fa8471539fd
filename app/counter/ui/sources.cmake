target_sources(counter_ui PRIVATE
  counter/ui/discount_dialog.cpp
  counter/ui/sell_package_dialog.cpp
  counter/ui/counter_flows.cpp
  counter/ui/item_grid.cpp
  counter/ui/quantity_dialog.cpp
  counter/ui/weight_dialog.cpp
  counter/ui/line_tiles.cpp
  counter/ui/leave_dialog.cpp
  counter/ui/customer_section.cpp
  counter/ui/new_order_screen.cpp
  counter/ui/counter_screens.cpp
)

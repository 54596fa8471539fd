target_sources(customers_ui PRIVATE
  customers/ui/customer_list_model.cpp
  customers/ui/customer_list_view.cpp
  customers/ui/customer_dialog.cpp
  customers/ui/customers_screen.cpp
  customers/ui/customer_info_row.cpp
  customers/ui/customer_screen.cpp
  customers/ui/customer_screen_buttons.cpp
  customers/ui/customer_screen_title.cpp
  customers/ui/statement_screen_rows.cpp
  customers/ui/statement_screen_actions.cpp
  customers/ui/statement_screen.cpp
  customers/ui/customer_screens.cpp
  customers/ui/merged_package_repair_at_sign_in.cpp
)

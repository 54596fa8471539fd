target_sources(customers PRIVATE
  customers/package_contents.cpp
  customers/package_balance.cpp
  customers/package_providers.cpp
  customers/customer_records.cpp
  customers/customer_providers.cpp
  customers/customer_statement.cpp
  customers/customer_statement_provider.cpp
  customers/statement_range.cpp
  customers/phone_numbers.cpp
  customers/packages_catalogue.cpp
  customers/derived_id.cpp
  customers/merged_package_repair.cpp
  customers/merged_package_repair_job.cpp
  customers/merged_package_repair_plan.cpp
  customers/merged_package_repair_reads.cpp
)

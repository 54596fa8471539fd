target_sources(customers PRIVATE
  customers/package_contents.cpp
)

target_sources(documents PRIVATE
  documents/document_settings.cpp
  documents/plain_text.cpp
  documents/document_names.cpp
  documents/order_facts.cpp
  documents/customer_messages.cpp
  documents/statement_message.cpp
  documents/document_theme.cpp
  documents/document_layout.cpp
  documents/receipt_layout.cpp
  documents/document_pdf.cpp
  documents/statement_layout.cpp
  documents/statement_pdf.cpp
  documents/document_sharing.cpp
)

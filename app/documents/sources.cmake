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
  documents/shared_file.cpp
  documents/tag_settings.cpp
  documents/tag_barcode.cpp
  documents/tag_layout.cpp
  documents/tag_sheet.cpp
  documents/test_page.cpp
  documents/signature_ink.cpp
  documents/signature_strokes.cpp
  documents/signature_store.cpp
)
# The tags' symbols are drawn from the modules the symbol library makes.
target_link_libraries(documents PRIVATE ZXing::ZXing)

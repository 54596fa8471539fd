target_sources(documents_ui PRIVATE
  documents/ui/document_flows.cpp
  documents/ui/document_actions.cpp
  documents/ui/document_screens.cpp
  documents/ui/order_tag_controls.cpp
  documents/ui/tag_printing.cpp
  documents/ui/tag_settings_section.cpp
  documents/ui/test_print.cpp
  documents/ui/signature_pad.cpp
  documents/ui/signature_screen.cpp
)

#pragma once
// The order notes of a new order: one per line, printed on the invoice. The field grows with
// its text up to five lines.
#include "counter/ui/new_order_section.h"

class QPlainTextEdit;

namespace vp::counter::ui {

class NotesSection : public NewOrderSection {
public:
    explicit NotesSection(const NewOrderPageContext& page, QWidget* parent = nullptr);
    void rebuild() override;

private:
    QPlainTextEdit* notes_ = nullptr;
};

} // namespace vp::counter::ui

/*
 * Places two plain-text labels side by side, both children of the row. Derived rows reach them
 * through the accessors to style them.
 */
#include "kit/label_value_row.h"

#include "kit/metrics.h"
#include "kit/plain_text.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vp::kit {

LabelValueRow::LabelValueRow(const std::string& label, const std::string& value,
                             const char* rowName, const char* labelName, const char* valueName,
                             QWidget* parent)
    : QWidget(parent), label_(plainLabel(QString::fromStdString(label), this)),
      value_(plainLabel(QString::fromStdString(value), this))
{
    setObjectName(QString::fromLatin1(rowName));
    label_->setObjectName(QString::fromLatin1(labelName));
    value_->setObjectName(QString::fromLatin1(valueName));
    label_->setWordWrap(true);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(space::md);
    // With stretch 1 against 0, spare width goes to the label and the value stays at the right
    // edge; a long label wraps.
    row->addWidget(label_, 1);
    row->addWidget(value_, 0);
}

} // namespace vp::kit

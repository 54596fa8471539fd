/*
 * Puts a child in a new holder between two equal stretches, which keep it centred once it reaches
 * its maximum width.
 */
#include "kit/centred_row.h"

#include <QHBoxLayout>
#include <QWidget>

namespace vp::kit {

QWidget* centredRow(QWidget* child, QWidget* parent, const QMargins& margins, int maxWidth)
{
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(margins);
    child->setParent(holder);
    child->setMaximumWidth(maxWidth);
    child->setSizePolicy(QSizePolicy::Expanding, child->sizePolicy().verticalPolicy());
    row->addStretch(1);
    // With 1020 pixels inside the margins and a maxWidth of 600, each stretch ends up with about
    // 210.
    row->addWidget(child, 100);
    row->addStretch(1);
    return holder;
}

} // namespace vp::kit

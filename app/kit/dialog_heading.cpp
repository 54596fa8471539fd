#include "kit/dialog_heading.h"

#include "kit/metrics.h"
#include "kit/theme.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace vp::kit {

QVBoxLayout* dialogColumn(QDialog* dialog, const QString& title, int spacing)
{
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(space::xl, space::xl, space::xl, 20);
    col->setSpacing(spacing);
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName("dialogTitle");
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(themeFont(TextStyle::headlineSmall));
    heading->setWordWrap(true);
    col->addWidget(heading);
    return col;
}

} // namespace vp::kit

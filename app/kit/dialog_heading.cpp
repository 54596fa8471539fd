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
    // A top-level dialog sizes itself from its layout's minimum, which does not follow a wrapped
    // label's height for width: in a dialog of fixed width a title that wraps would get one
    // line's height and be cut at the top and bottom. It is given the height it needs there.
    if (dialog->minimumWidth() > 0 && dialog->minimumWidth() == dialog->maximumWidth()) {
        const QMargins margins = col->contentsMargins();
        heading->setMinimumHeight(heading->heightForWidth(dialog->minimumWidth() - margins.left() - margins.right()));
    }
    col->addWidget(heading);
    return col;
}

} // namespace vp::kit

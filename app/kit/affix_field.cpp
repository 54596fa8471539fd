#include "kit/affix_field.h"

#include "kit/theme.h"

#include <QLabel>

namespace vp::kit {

AffixField::AffixField(const QString& affix, Side side, QWidget* parent) : QLineEdit(parent), side_(side)
{
    setMinimumHeight(40);
    affix_ = new QLabel(this);
    affix_->setObjectName("fieldAffix");
    affix_->setTextFormat(Qt::PlainText);
    affix_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // No colour of its own: on the field it draws with the field's text colour, as the typed
    // text does, and follows the theme with it.
    setAffix(affix, side);
}

QString AffixField::affix() const { return affix_->text(); }

void AffixField::setAffix(const QString& affix, Side side)
{
    side_ = side;
    affix_->setText(affix);
    affix_->setVisible(!affix.isEmpty());
    place();
}

void AffixField::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    place();
}

void AffixField::place()
{
    // The affix stands 10 pixels in from its edge and the text keeps 6 pixels from it.
    const int w = affix_->text().isEmpty() ? 0 : affix_->fontMetrics().horizontalAdvance(affix_->text());
    const int room = w == 0 ? 0 : 10 + w + 6;
    const int h = affix_->sizeHint().height();
    if (side_ == Side::prefix) {
        setTextMargins(room, 0, 0, 0);
        affix_->setGeometry(10, (height() - h) / 2, w + 2, h);
    } else {
        setTextMargins(0, 0, room, 0);
        affix_->setGeometry(width() - 10 - w - 2, (height() - h) / 2, w + 2, h);
    }
}

} // namespace vp::kit

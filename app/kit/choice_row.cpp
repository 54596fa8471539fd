#include "kit/choice_row.h"

#include "kit/plain_text.h"
#include "kit/press_wash.h"
#include "kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vp::kit {


namespace {
constexpr int kMarkBox = 20;
constexpr int kMarkGap = 16;
constexpr int kMinHeight = 48;
} // namespace

ChoiceRow::ChoiceRow(const std::string& title, const std::optional<std::string>& subtitle,
                     const std::optional<std::string>& note, Mark mark, QWidget* parent)
    : QAbstractButton(parent), mark_(mark)
{
    setCheckable(mark == Mark::radio);
    setAutoExclusive(mark == Mark::radio);
    setText(QString::fromStdString(title));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Wrapped texts make the height follow the width; a one-line row is still a comfortable
    // target for the pointer. Layouts read the height for a width from the row's own layout,
    // so the floor is a minimum height rather than an override.
    setMinimumHeight(kMinHeight);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(mark == Mark::radio ? 12 + kMarkBox + kMarkGap : 16, 10, 16, 10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = plainText(title, TextStyle::body, this);
    title_->setObjectName("choiceTitle");
    texts->addWidget(title_);
    if (subtitle) {
        subtitle_ = plainText(*subtitle, TextStyle::small, this, true);
        subtitle_->setObjectName("choiceSubtitle");
        texts->addWidget(subtitle_);
    }
    if (note) {
        note_ = plainText(*note, TextStyle::small, this, true);
        note_->setObjectName("choiceNote");
        QFont f = note_->font();
        f.setItalic(true);
        note_->setFont(f);
        texts->addWidget(note_);
    }
    row->addLayout(texts, 1);
    for (QLabel* l : findChildren<QLabel*>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize ChoiceRow::sizeHint() const
{
    return layout()->sizeHint().expandedTo(QSize(0, kMinHeight));
}

QSize ChoiceRow::minimumSizeHint() const
{
    return layout()->minimumSize().expandedTo(QSize(0, kMinHeight));
}

bool ChoiceRow::event(QEvent* e)
{
    // The wash follows the pointer in and out.
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(e);
}

void ChoiceRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& c = currentAppTheme().colors;
    paintPressWash(p, *this, 12);
    if (mark_ == Mark::radio) {
        // Centred on the title's line, so a row with more lines keeps the mark at its top.
        const qreal cy = title_->geometry().center().y() + 0.5;
        const QPointF centre(12 + kMarkBox / 2.0, cy);
        const QColor ink = isChecked() ? c.primary : c.onSurfaceVariant;
        p.setPen(QPen(ink, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, 9, 9);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawEllipse(centre, 5, 5);
        }
    }
}

} // namespace vp::kit

#include "orders/ui/payment_method_picker.h"

#include "shell/error_hooks.h"
#include "shell/ui/kit/icon.h"
#include "shell/ui/kit/theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace vp::orders::ui {

using namespace kit;
using shell::guarded;

namespace {

struct Choice {
    const char* value;
    const char* label;
    const char* objectName;
};
constexpr std::array<Choice, 3> kChoices{{
    {"cash", "Cash", "methodCash"},
    {"pos", "POS", "methodPos"},
    {"transfer", "Transfer", "methodTransfer"},
}};

// One of the joined segments. The bar is one rounded outline; each segment paints its part of
// it, so the joins stay straight and only the outer ends are round. Its look comes from the
// picker (the selected property), never from a click.
class Segment : public QAbstractButton {
public:
    enum class Place { first, middle, last };

    Segment(const QString& text, Place place, QWidget* parent) : QAbstractButton(parent), place_(place)
    {
        setText(text);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setSelected(bool selected)
    {
        if (property("selected").toBool() == selected)
            return;
        setProperty("selected", selected);
        update();
    }
    bool selected() const { return property("selected").toBool(); }

    QSize sizeHint() const override
    {
        QFont f = font();
        f.setWeight(QFont::Medium);
        return {QFontMetrics(f).horizontalAdvance(text()) + 18 + 8 + 32, 40};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
            update();
        return QAbstractButton::event(e);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& c = currentAppTheme().colors;
        const qreal h = height() - 1.0;
        const qreal far = width() + h;
        QRectF bar(0.5, 0.5, width() - 1.0, h);
        if (place_ != Place::first)
            bar.setLeft(-far);
        if (place_ != Place::last)
            bar.setRight(width() + far);
        QPainterPath outline;
        outline.addRoundedRect(bar, h / 2, h / 2);
        p.setClipRect(rect());

        p.setPen(Qt::NoPen);
        p.setBrush(selected() ? c.secondaryContainer : QColor(Qt::transparent));
        p.drawPath(outline);
        if (underMouse() || isDown()) {
            QColor veil = c.onSurface;
            veil.setAlphaF(isDown() ? 0.12 : 0.08);
            p.setBrush(veil);
            p.drawPath(outline);
        }
        p.setPen(QPen(c.outline, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);
        if (place_ != Place::first)
            p.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));
        if (hasFocus()) {
            p.setPen(QPen(c.primary, 2));
            QPainterPath ring;
            QRectF inner = bar.adjusted(2, 2, -2, -2);
            if (place_ != Place::first)
                inner.setLeft(2.5);
            if (place_ != Place::last)
                inner.setRight(width() - 2.5);
            if (place_ == Place::middle)
                ring.addRect(inner);
            else
                ring.addRoundedRect(inner, h / 2 - 2, h / 2 - 2);
            p.setClipRect(rect().adjusted(2, 2, -2, -2));
            p.drawPath(ring);
            p.setClipRect(rect());
        }

        const QColor ink = selected() ? c.onSecondaryContainer : c.onSurface;
        QFont f = font();
        f.setWeight(QFont::Medium);
        p.setFont(f);
        const QFontMetricsF fm(f);
        const qreal textWidth = fm.horizontalAdvance(text());
        const qreal mark = selected() ? 18 + 8 : 0;
        qreal x = (width() - textWidth - mark) / 2;
        if (selected()) {
            paintIcon(p, "check", QRectF(x, height() / 2.0 - 9, 18, 18), ink);
            x += mark;
        }
        p.setPen(ink);
        p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    Place place_;
};

} // namespace

PaymentMethodPicker::PaymentMethodPicker(std::string method, std::function<void(const std::string&)> onChanged,
                                         QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged))
{
    setObjectName("paymentMethodPicker");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (std::size_t i = 0; i < kChoices.size(); ++i) {
        const Choice& choice = kChoices[i];
        const auto place = i == 0                     ? Segment::Place::first
                           : i + 1 == kChoices.size() ? Segment::Place::last
                                                      : Segment::Place::middle;
        auto* segment = new Segment(QString::fromLatin1(choice.label), place, this);
        segment->setObjectName(choice.objectName);
        segment->setProperty("method", QString::fromLatin1(choice.value));
        row->addWidget(segment);
        segments_.push_back(segment);
        connect(segment, &QAbstractButton::clicked, this, guarded([this, value = std::string(choice.value)] {
                    // Choosing the segment already shown is no change.
                    if (value != method_ && onChanged_)
                        onChanged_(value);
                }));
    }
    setMethod(std::move(method));
}

void PaymentMethodPicker::setMethod(std::string method)
{
    method_ = std::move(method);
    for (QAbstractButton* b : segments_)
        static_cast<Segment*>(b)->setSelected(b->property("method").toString().toStdString() == method_);
}

} // namespace vp::orders::ui

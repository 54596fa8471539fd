#include "kit/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QWheelEvent>

namespace vp::kit {

namespace {

// The drop-down or number box that `widget` is, or is a part of (the text field inside a
// number box or an editable drop-down).
QWidget* choiceControl(const QWidget* widget)
{
    for (auto* w = const_cast<QWidget*>(widget); w && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w))
            return w;
    }
    return nullptr;
}

bool hasFocusWithin(const QWidget* control)
{
    if (control->hasFocus())
        return true;
    const QWidget* focus = QApplication::focusWidget();
    return focus && control->isAncestorOf(focus);
}

// Gives the wheel to the scroll areas around `control`, nearest first, until one of them
// scrolls.
void scrollAround(QWidget* control, const QWheelEvent& wheel)
{
    const QPointF global = wheel.globalPosition();
    for (QWidget* w = control->parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        if (!area)
            continue;
        QWidget* viewport = area->viewport();
        QWheelEvent forwarded(viewport->mapFromGlobal(global), global, wheel.pixelDelta(), wheel.angleDelta(),
                              wheel.buttons(), wheel.modifiers(), wheel.phase(), wheel.inverted(), wheel.source());
        forwarded.setAccepted(false);
        QCoreApplication::sendEvent(viewport, &forwarded);
        if (forwarded.isAccepted())
            return;
        if (w->isWindow())
            return;
    }
}

class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish) {
            // The default for these is WheelFocus: the wheel would hand them the focus first.
            if (auto* control = qobject_cast<QWidget*>(watched);
                control && (qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractSpinBox*>(control)) &&
                control->focusPolicy() == Qt::WheelFocus)
                control->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (event->type() != QEvent::Wheel || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* control = choiceControl(widget);
        if (!control || hasFocusWithin(control))
            return false;
        // Accepted here, so Qt does not offer it to the parents as well: the page scrolls
        // once.
        auto* wheel = static_cast<QWheelEvent*>(event);
        scrollAround(control, *wheel);
        wheel->accept();
        return true;
    }
};

} // namespace

bool wheelIsKeptFrom(const QWidget* widget)
{
    const QWidget* control = choiceControl(widget);
    return control && !hasFocusWithin(control);
}

void installWheelGuard(QApplication& app)
{
    static QPointer<WheelGuard> guard;
    if (guard)
        return;
    guard = new WheelGuard(&app);
    app.installEventFilter(guard);
}

} // namespace vp::kit

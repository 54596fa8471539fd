#include "kit/enter_key.h"

#include "shell/error_hooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace vp::kit {

namespace {

class EnterKey final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || button != QApplication::focusWidget() || !enterPresses(button))
            return false;
        // A held Enter is one press, as a held mouse button is one click.
        if (!key->isAutoRepeat() && button->isEnabled())
            shell::runGuarded([button] { button->click(); });
        return true;
    }
};

} // namespace

bool enterPresses(const QWidget* widget)
{
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (!button)
        return false;
    // A checkable button is a choice (a chip, a segment, a radio row, a tick box, a switch):
    // Space sets it, Enter confirms the dialog it is in.
    return !button->isCheckable();
}

void installEnterKey(QApplication& app)
{
    static QPointer<EnterKey> filter;
    if (filter)
        return;
    filter = new EnterKey(&app);
    app.installEventFilter(filter);
}

} // namespace vp::kit

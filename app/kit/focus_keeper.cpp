#include "kit/focus_keeper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace vp::kit {

namespace {

// How long a control that went away is waited for: a print job, a save on a slow disk.
constexpr qint64 kWaitMs = 60'000;

bool canTakeFocus(const QWidget* w)
{
    return w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}

// Where the focus was put on purpose in one window, and whether it is waited for.
struct Memory {
    QPointer<QWidget> window;
    QPointer<QWidget> wanted;
    QString name;
    qsizetype place = 0;
    // Where Qt moved the focus instead, while waiting; null when it was taken off a button.
    QPointer<QWidget> landed;
    bool waiting = false;
    QElapsedTimer since;
};

class FocusKeeper final : public QObject {
public:
    explicit FocusKeeper(QObject* parent) : QObject(parent)
    {
        retry_.setSingleShot(true);
        retry_.setInterval(0);
        connect(&retry_, &QTimer::timeout, this, [this] { comeBack(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (auto* w = qobject_cast<QWidget*>(watched); w && w == QApplication::focusWidget() && !settingFocus_)
                focusCameTo(w, static_cast<QFocusEvent*>(event)->reason());
            break;
        case QEvent::Show:
        case QEvent::EnabledChange:
            if (anyWaiting_ && watched->isWidgetType())
                retry_.start();
            break;
        default:
            break;
        }
        return false;
    }

private:
    Memory& memoryOf(QWidget* window)
    {
        std::erase_if(memories_, [](const Memory& m) { return m.window.isNull(); });
        for (auto& m : memories_)
            if (m.window == window)
                return m;
        memories_.push_back({});
        memories_.back().window = window;
        return memories_.back();
    }

    void focusCameTo(QWidget* w, Qt::FocusReason reason)
    {
        Memory& m = memoryOf(w->window());
        const bool chain = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        const bool activated = reason == Qt::ActiveWindowFocusReason;
        // The control left went away: disabled, hidden, or deleted with its part of the page.
        const bool gone = m.wanted ? !m.wanted->isVisible() || !m.wanted->isEnabled() : !m.name.isEmpty();
        // A window shown again put its focus elsewhere than where it was left.
        const bool elsewhere = activated && m.wanted && m.wanted != w && canTakeFocus(m.wanted);
        if (((chain || activated) && gone) || elsewhere) {
            if (!m.waiting)
                m.since.start();
            m.waiting = true;
            m.landed = w;
            anyWaiting_ = true;
            retry_.start();
            return;
        }
        remember(m, w);
    }

    static void remember(Memory& m, QWidget* w)
    {
        m.wanted = w;
        m.name = w->objectName();
        m.place = 0;
        // Among controls of the same name in the window (rows of a list), the same place.
        if (!m.name.isEmpty()) {
            QList<QWidget*> same;
            for (QWidget* other : m.window->findChildren<QWidget*>(m.name))
                if (canTakeFocus(other))
                    same.push_back(other);
            m.place = std::max<qsizetype>(0, same.indexOf(w));
        }
        m.landed = nullptr;
        m.waiting = false;
    }

    // The control left, or the one drawn in its place: of the same name, at the same place
    // among those that can take the focus.
    static QWidget* replacement(const Memory& m)
    {
        if (canTakeFocus(m.wanted) || m.name.isEmpty())
            return m.wanted;
        QList<QWidget*> same;
        for (QWidget* w : m.window->findChildren<QWidget*>(m.name))
            if (canTakeFocus(w))
                same.push_back(w);
        if (same.isEmpty())
            return nullptr;
        return same.value(m.place, same.front());
    }

    void comeBack()
    {
        anyWaiting_ = false;
        std::erase_if(memories_, [](const Memory& m) { return m.window.isNull(); });
        for (auto& m : memories_) {
            if (!m.waiting)
                continue;
            QWidget* now = QApplication::focusWidget();
            const bool movedOnPurpose = now && now->window() == m.window && now != m.landed && now != m.wanted;
            if (movedOnPurpose || m.since.elapsed() > kWaitMs) {
                m.waiting = false;
                continue;
            }
            QWidget* back = replacement(m);
            if (!canTakeFocus(back)) {
                // Not on a button a reflex Space or Enter would press while the control is away.
                if (now && now == m.landed && qobject_cast<QAbstractButton*>(now)) {
                    settingFocus_ = true;
                    now->clearFocus();
                    settingFocus_ = false;
                    m.landed = nullptr;
                }
                anyWaiting_ = true;
                continue;
            }
            settingFocus_ = true;
            back->setFocus(Qt::OtherFocusReason);
            settingFocus_ = false;
            remember(m, back);
        }
    }

    std::vector<Memory> memories_;
    QTimer retry_;
    bool anyWaiting_ = false;
    bool settingFocus_ = false;
};

} // namespace

void installFocusKeeper(QApplication& app)
{
    static QPointer<FocusKeeper> keeper;
    if (keeper)
        return;
    keeper = new FocusKeeper(&app);
    app.installEventFilter(keeper);
}

} // namespace vp::kit

/*
 * Queues messages and shows them one at a time in a bar near the bottom of a window; the bar is
 * made on first use and found again among the window's children. The free functions find the bar
 * and add an entry, which shows at once when nothing is on screen and otherwise waits. A plain
 * message is ended by the timer, one with an action by its buttons or by the destruction of its
 * context. These ways all meet in dismissCurrent, which brings on the next entry.
 */
#include "kit/metrics.h"
#include "kit/snack_bar.h"

#include "kit/icon.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace vp::kit {

namespace {

constexpr int kMargin = 16;
constexpr int kMaxWidth = 600;

// A message given inside a dialog belongs to the main window behind it; the dialog is often
// closed right after the message is given.
QWidget* messageWindow(QWidget* w)
{
    // Climbs until the window is no dialog or has no parent, so a dialog opened from another
    // dialog still leads to the main window. A dialog without a parent shows the message itself.
    QWidget* window = w->window();
    while (qobject_cast<QDialog*>(window) && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

} // namespace

void showMessage(QWidget* anyWidgetOnPage, std::string text)
{
    if (auto* host = SnackBarHost::of(anyWidgetOnPage))
        host->enqueue(QString::fromStdString(text));
}

void showMessageWithAction(QWidget* anyWidgetOnPage, std::string text, std::string actionText,
                           QObject* context, std::function<void()> action)
{
    if (auto* host = SnackBarHost::of(anyWidgetOnPage))
        host->enqueueWithAction(QString::fromStdString(text), QString::fromStdString(actionText),
                                context, std::move(action));
}

SnackBarHost* SnackBarHost::of(QWidget* anyWidget)
{
    if (!anyWidget)
        return nullptr;
    QWidget* window = messageWindow(anyWidget);
    // Direct children only: a bar inside another window that is a child of this one must not be
    // taken for this window's.
    if (auto* existing = window->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    // The window is the parent, so it owns the bar and deletes it.
    return new SnackBarHost(window);
}

SnackBarHost::SnackBarHost(QWidget* window)
    : QWidget(window), label_(new QLabel(this)), actionButton_(new QPushButton(this)),
      closeButton_(new QToolButton(this))
{
    setObjectName(QStringLiteral("snackBar"));
    label_->setObjectName(QStringLiteral("snackBarText"));
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setFont(themeFont(TextStyle::body));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(space::lg, 14, space::lg, 14);
    layout->setSpacing(space::sm);
    layout->addWidget(label_, 1);

    // Light text on the dark bar, in the label weight so it reads as a button.
    actionButton_->setObjectName(QStringLiteral("snackBarAction"));
    actionButton_->setFlat(true);
    actionButton_->setAutoDefault(false);
    actionButton_->setCursor(Qt::PointingHandCursor);
    QFont actionFont = themeFont(TextStyle::label);
    actionFont.setBold(true);
    actionButton_->setFont(actionFont);
    setTextRole(actionButton_, TextRole::onInverseSurface);
    layout->addWidget(actionButton_, 0, Qt::AlignVCenter);
    connect(actionButton_, &QPushButton::clicked, this, &SnackBarHost::triggerAction);

    closeButton_->setObjectName(QStringLiteral("snackBarClose"));
    closeButton_->setToolTip(QStringLiteral("Dismiss"));
    closeButton_->setAccessibleName(QStringLiteral("Dismiss"));
    closeButton_->setAutoRaise(true);
    closeButton_->setIcon(icon("close", ThemeRole::onInverseSurface));
    closeButton_->setIconSize(QSize(20, 20));
    closeButton_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(closeButton_, 0, Qt::AlignVCenter);
    connect(closeButton_, &QToolButton::clicked, this, &SnackBarHost::dismissCurrent);
    actionButton_->hide();
    closeButton_->hide();

    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SnackBarHost::dismissCurrent);
    // The bar sits in no layout of the window, so it watches the window's resizes to keep its
    // place.
    window->installEventFilter(this);
    hide();
}

QString SnackBarHost::currentText() const
{
    // The label keeps its old text after the bar hides, so showing_ decides.
    return showing_ ? label_->text() : QString();
}

QString SnackBarHost::currentActionText() const
{
    return showing_ ? current_.actionText : QString();
}

std::vector<QString> SnackBarHost::waiting() const
{
    std::vector<QString> texts;
    for (const Entry& e : queue_)
        texts.push_back(e.text);
    return texts;
}

void SnackBarHost::enqueue(const QString& text)
{
    push(Entry{text, {}, false, {}, {}});
}

void SnackBarHost::enqueueWithAction(const QString& text, const QString& actionText, QObject* context,
                                     std::function<void()> action)
{
    // Whether a context was given is stored apart, because a QPointer reads null both when none
    // was given and when the object is destroyed. Without a context the action can still run.
    push(Entry{text, actionText, context != nullptr, context, std::move(action)});
}

void SnackBarHost::push(Entry entry)
{
    queue_.push_back(std::move(entry));
    if (!showing_)
        showNext();
}

void SnackBarHost::triggerAction()
{
    if (!showing_ || current_.actionText.isEmpty())
        return;
    // Taken out before the bar goes, so a second click cannot run it again and whatever
    // message the action gives follows straight on.
    std::function<void()> action = std::move(current_.action);
    // Read before dismissCurrent, which clears current_ and may already put the next message
    // there.
    const bool contextGone = current_.contextGone();
    current_.action = nullptr;
    dismissCurrent();
    if (action && !contextGone)
        action();
}

void SnackBarHost::dismissCurrent()
{
    if (!showing_)
        return;
    // The timer and the watch belong to the message that is ending; left active, they could take
    // down the one that follows.
    timer_.stop();
    QObject::disconnect(contextWatch_);
    const QString text = label_->text();
    showing_ = false;
    current_ = Entry{};
    hide();
    emit messageHidden(text);
    if (!queue_.empty())
        showNext();
}

void SnackBarHost::showNext()
{
    // Drops entries whose context went away while they waited. Those further back are tested when
    // their own turn comes.
    while (!queue_.empty() && queue_.front().contextGone())
        queue_.pop_front();
    if (queue_.empty())
        return;
    current_ = std::move(queue_.front());
    queue_.pop_front();
    label_->setText(current_.text);
    showing_ = true;
    setTextRole(label_, TextRole::onInverseSurface);
    // The buttons are shown or hidden before place() measures the bar, since the layout leaves
    // hidden widgets out of its height.
    const bool withAction = !current_.actionText.isEmpty();
    actionButton_->setText(current_.actionText);
    actionButton_->setVisible(withAction);
    closeButton_->setVisible(withAction);
    if (withAction && current_.context)
        contextWatch_ = connect(current_.context, &QObject::destroyed, this, &SnackBarHost::dismissCurrent);
    place();
    show();
    raise();
    if (!withAction)
        timer_.start(duration_);
    emit messageShown(label_->text());
}

void SnackBarHost::place()
{
    QWidget* window = parentWidget();
    if (!window)
        return;
    // A window 500 wide gives a bar of 468 with 16 free on each side; one 1000 wide gives 600,
    // starting at 200. The outer max keeps the width from going negative in a very narrow window.
    const int width = std::max(0, std::min(window->width() - 2 * kMargin, kMaxWidth));
    // The text wraps, so the height depends on the width just found. The bottom edge stays kMargin
    // above the window's, and a longer text grows upwards.
    const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(width)
                                                     : layout()->sizeHint().height();
    setGeometry((window->width() - width) / 2, window->height() - kMargin - height, width, height);
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden bar needs no move, as showNext places it before showing it. The event is passed on,
    // so the window still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize && showing_)
        place();
    return QWidget::eventFilter(watched, event);
}

void SnackBarHost::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = currentAppTheme().colors;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.fillPath(path, colors.inverseSurface);
}

} // namespace vp::kit

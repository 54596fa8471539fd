#include "kit/metrics.h"
#include "kit/snack_bar.h"

#include "kit/text_role.h"
#include "kit/theme.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vp::kit {

namespace {

constexpr int kMargin = 16;
constexpr int kMaxWidth = 600;

// A message given inside a dialog belongs to the main window behind it; the dialog is often
// closed right after the message is given.
QWidget* messageWindow(QWidget* w)
{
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

SnackBarHost* SnackBarHost::of(QWidget* anyWidget)
{
    if (!anyWidget)
        return nullptr;
    QWidget* window = messageWindow(anyWidget);
    if (auto* existing = window->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new SnackBarHost(window);
}

SnackBarHost::SnackBarHost(QWidget* window) : QWidget(window), label_(new QLabel(this))
{
    setObjectName(QStringLiteral("snackBar"));
    label_->setObjectName(QStringLiteral("snackBarText"));
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setFont(themeFont(TextStyle::body));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(space::lg, 14, space::lg, 14);
    layout->addWidget(label_);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SnackBarHost::dismissCurrent);
    window->installEventFilter(this);
    hide();
}

QString SnackBarHost::currentText() const
{
    return showing_ ? label_->text() : QString();
}

void SnackBarHost::enqueue(const QString& text)
{
    queue_.push_back(text);
    if (!showing_)
        showNext();
}

void SnackBarHost::dismissCurrent()
{
    if (!showing_)
        return;
    timer_.stop();
    const QString text = label_->text();
    showing_ = false;
    hide();
    emit messageHidden(text);
    if (!queue_.empty())
        showNext();
}

void SnackBarHost::showNext()
{
    if (queue_.empty())
        return;
    label_->setText(queue_.front());
    queue_.pop_front();
    showing_ = true;
    setTextRole(label_, TextRole::onInverseSurface);
    place();
    show();
    raise();
    timer_.start(duration_);
    emit messageShown(label_->text());
}

void SnackBarHost::place()
{
    QWidget* window = parentWidget();
    if (!window)
        return;
    const int width = std::max(0, std::min(window->width() - 2 * kMargin, kMaxWidth));
    const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(width)
                                                     : layout()->sizeHint().height();
    setGeometry((window->width() - width) / 2, window->height() - kMargin - height, width, height);
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event)
{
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

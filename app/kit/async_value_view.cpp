#include "kit/async_value_view.h"

#include "kit/metrics.h"
#include "kit/theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace vp::kit {

namespace {

constexpr int kFramesPerTurn = 90; // 1.5 s per turn at 60 frames a second

} // namespace

ProgressCircle::ProgressCircle(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("progressCircle"));
    setFixedSize(sizeHint());
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // The counter wraps after four whole turns, 360 frames. The sweep repeats every two turns,
        // so both rotation and sweep are back at their start and the wrap causes no jump.
        frame_ = (frame_ + 1) % (kFramesPerTurn * 4);
        update();
    });
}

void ProgressCircle::showEvent(QShowEvent*)
{
    timer_.start();
}

void ProgressCircle::hideEvent(QHideEvent*)
{
    timer_.stop();
}

void ProgressCircle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double stroke = 4.0;
    // The pen is centred on the arc, so without an inset half of the stroke would be cut off at
    // the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    // The arc grows and shrinks while the whole turns, as the Material indicator does.
    const double t = static_cast<double>(frame_) / kFramesPerTurn;
    // Frame 45 gives t = 0.5, a rotation of 180 degrees and a sweep of 150; at frame 90 the sweep
    // peaks at 270, and at frame 180 it is back at 30.
    const double rotation = std::fmod(t * 360.0, 360.0);
    const double sweep = 30.0 + 240.0 * (0.5 - 0.5 * std::cos(t * std::numbers::pi));
    QPen pen(currentAppTheme().colors.primary, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // drawArc counts sixteenths of a degree anticlockwise from three o'clock: 90 puts the start at
    // the top, and the minus signs make it run clockwise.
    p.drawArc(r, static_cast<int>((90.0 - rotation) * 16), static_cast<int>(-sweep * 16));
}

QWidget* loadingView(QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("asyncLoading"));
    auto* layout = new QVBoxLayout(w);
    layout->addWidget(new ProgressCircle(w), 0, Qt::AlignCenter);
    return w;
}

QWidget* errorView(const std::string& errorText, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("asyncError"));
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(space::xl, space::xl, space::xl, space::xl);
    auto* label = new QLabel(w);
    label->setObjectName(QStringLiteral("asyncErrorText"));
    // Error text may contain angle brackets, which automatic detection could take for rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setText(QStringLiteral("Something went wrong: ") + QString::fromStdString(errorText));
    layout->addStretch();
    layout->addWidget(label);
    layout->addStretch();
    return w;
}

} // namespace vp::kit

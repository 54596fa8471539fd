/*
 * Builds a row of joined segments, one per value, and shows which of them is the current one. A
 * click goes only outward through onChanged_; the highlight moves when setMethod is called, which
 * compares each segment's stored "method" property with method_. The segments are not checkable,
 * so a click by itself leaves the picture as it was.
 */
#include "kit/payment_method_picker.h"

#include "shell/error_hooks.h"
#include "kit/segment_button.h"
#include "kit/theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>

namespace vp::kit {

using shell::guarded;

namespace {

// "cash" -> "methodCash": the name tests and the keyboard order find a segment by.
QString segmentName(const std::string& value)
{
    QString name = QString::fromStdString(value);
    // An empty value has no first letter to raise and gives plain "method".
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return QStringLiteral("method") + name;
}

} // namespace

PaymentMethodPicker::PaymentMethodPicker(const std::vector<std::string>& methods,
                                         const std::function<std::string(std::string_view)>& labelOf,
                                         std::string method, std::function<void(const std::string&)> onChanged,
                                         QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged))
{
    setObjectName("paymentMethodPicker");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (std::size_t i = 0; i < methods.size(); ++i) {
        const std::string& value = methods[i];
        auto* segment = new SegmentButton(QString::fromStdString(labelOf(value)), segmentPlace(i, methods.size()), this);
        segment->setObjectName(segmentName(value));
        segment->setProperty("method", QString::fromStdString(value));
        row->addWidget(segment);
        segments_.push_back(segment);
        // The lambda holds its own copy of the value, so the caller's vector need not outlive the
        // constructor.
        connect(segment, &QAbstractButton::clicked, this, guarded([this, value] {
                    // Choosing the segment already shown is no change.
                    if (value != method_ && onChanged_)
                        onChanged_(value);
                }));
    }
    // Runs last because it marks the segments built above; it does not call onChanged_.
    setMethod(std::move(method));
}

void PaymentMethodPicker::setMethod(std::string method)
{
    method_ = std::move(method);
    for (QAbstractButton* b : segments_)
        static_cast<SegmentButton*>(b)->setSelected(b->property("method").toString().toStdString() == method_);
}

} // namespace vp::kit

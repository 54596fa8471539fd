/*
 * Each segment carries its method's value as a property, and setMethod() selects the one whose
 * value matches. A click does not change the stored method; it reports the value and leaves the
 * owner to call setMethod().
 */
#include "orders/ui/payment_method_picker.h"

#include "shell/error_hooks.h"
#include "kit/segment_button.h"
#include "kit/theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>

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
// The order here is the order on screen and in segments(). The values are what onChanged_ receives
// and what setMethod() compares.
constexpr std::array<Choice, 3> kChoices{{
    {"cash", "Cash", "methodCash"},
    {"pos", "POS", "methodPos"},
    {"transfer", "Transfer", "methodTransfer"},
}};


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
        auto* segment = new SegmentButton(QString::fromLatin1(choice.label), segmentPlace(i, kChoices.size()), this);
        segment->setObjectName(choice.objectName);
        segment->setProperty("method", QString::fromLatin1(choice.value));
        row->addWidget(segment);
        segments_.push_back(segment);
        // The handler reads method_ at the time of the click, so it compares with the latest
        // setMethod(), not the starting method.
        connect(segment, &QAbstractButton::clicked, this, guarded([this, value = std::string(choice.value)] {
                    // Choosing the segment already shown is no change.
                    if (value != method_ && onChanged_)
                        onChanged_(value);
                }));
    }
    // Called after the loop because it can only mark segments that already exist.
    setMethod(std::move(method));
}

void PaymentMethodPicker::setMethod(std::string method)
{
    method_ = std::move(method);
    // The cast holds because the constructor puts nothing but SegmentButtons into segments_.
    for (QAbstractButton* b : segments_)
        static_cast<SegmentButton*>(b)->setSelected(b->property("method").toString().toStdString() == method_);
}

} // namespace vp::orders::ui

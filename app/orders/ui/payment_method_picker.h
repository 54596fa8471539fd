#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QAbstractButton;

namespace vp::orders::ui {

// The choice of a payment method: the joined segments "Cash", "POS" and "Transfer" in a row.
// It shows the method it is given and nothing else: choosing another segment only calls
// onChanged with that segment's value ("cash", "pos" or "transfer"), and the owner shows the
// new choice with setMethod. A method that is not one of the three selects no segment.
class PaymentMethodPicker : public QWidget {
    Q_OBJECT
public:
    PaymentMethodPicker(std::string method, std::function<void(const std::string&)> onChanged,
                        QWidget* parent = nullptr);

    const std::string& method() const { return method_; }
    void setMethod(std::string method);

    // The segments in order, for the keyboard order of a dialog and for tests.
    const std::vector<QAbstractButton*>& segments() const { return segments_; }

private:
    std::string method_;
    std::function<void(const std::string&)> onChanged_;
    std::vector<QAbstractButton*> segments_;
};

} // namespace vp::orders::ui

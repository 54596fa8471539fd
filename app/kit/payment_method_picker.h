#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QAbstractButton;

namespace vp::kit {

// The choice of how to pay among the methods it is given: one joined segment per method in a
// row, labelled by labelOf, named "method" and the value with a capital first letter ("cash"
// gives "methodCash"). It shows the method it is given and nothing else: choosing another
// segment only calls onChanged with that segment's value, and the owner shows the new choice
// with setMethod. A method that is not among the given ones selects no segment.
class PaymentMethodPicker : public QWidget {
    Q_OBJECT
public:
    PaymentMethodPicker(const std::vector<std::string>& methods,
                        const std::function<std::string(std::string_view)>& labelOf, std::string method,
                        std::function<void(const std::string&)> onChanged, QWidget* parent = nullptr);

    const std::string& method() const { return method_; }
    void setMethod(std::string method);

    // The segments in order, for the keyboard order of a dialog and for tests.
    const std::vector<QAbstractButton*>& segments() const { return segments_; }

private:
    std::string method_;
    std::function<void(const std::string&)> onChanged_;
    std::vector<QAbstractButton*> segments_;
};

} // namespace vp::kit

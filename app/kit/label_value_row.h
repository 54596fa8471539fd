#pragma once

#include <QWidget>

#include <string>

class QLabel;

namespace vp::kit {

// One line of a list of sums: the label, wrapping, over the free width and the value at the
// end. The rows built on it choose the fonts and colours.
class LabelValueRow : public QWidget {
    Q_OBJECT
public:
    QLabel* labelWidget() const { return label_; }
    QLabel* valueWidget() const { return value_; }

protected:
    // The three object names are the row's, its label's and its value's.
    LabelValueRow(const std::string& label, const std::string& value, const char* rowName,
                  const char* labelName, const char* valueName, QWidget* parent);

private:
    QLabel* label_;
    QLabel* value_;
};

} // namespace vp::kit

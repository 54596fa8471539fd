#pragma once

#include <QLineEdit>
#include <QString>

#include <string>

namespace vp::kit {

// A text field for an amount of money with the shop's currency symbol and a blank in front of
// what is typed ("₦ 1500"). The symbol is painted, not part of the text, so the text is the
// amount alone and parseAmountInput reads it as typed.
class AmountField : public QLineEdit {
    Q_OBJECT
public:
    // The symbol is the one in force when the field is made.
    explicit AmountField(const std::string& text, QWidget* parent = nullptr);

    const QString& prefix() const { return prefix_; }

    // Outlines the field in the error colour while a refusal is shown for it.
    void setError(bool error);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitPrefix();

    QString prefix_;
};

} // namespace vp::kit

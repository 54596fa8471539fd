#pragma once
// The small pieces the parts of the New order page are built from: plain labels, lines, rows of
// money, flat row buttons and the text of an amount field.
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace vp::kit {
class AmountField;
} // namespace vp::kit

namespace vp::counter::ui {

inline QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

// A column layout on `w` without margins.
QVBoxLayout* columnOf(QWidget* w, int spacing = 0);

// A label that shows its text as plain text, never as markup.
QLabel* plainLabel(const QString& text, const QString& name, QWidget* parent, bool wrap = true);

// A thin line in the palette's mid colour.
QFrame* divider(QWidget* parent, bool vertical = false);

struct MoneyLine {
    std::string name; // objectName
    std::string label;
    std::int64_t amount = 0;
    bool emphasised = false;
};

// Replaces the rows held by `holder` (a widget with a column layout) and hides it when there
// are none. A MoneyRow cannot change its figures, and these rows hold no focus, so they are
// simply made again.
void setMoneyRows(QWidget* holder, const std::vector<MoneyLine>& rows);

// A flat, full-width button laid out as a row: the texts are labels the clicks pass through.
QPushButton* rowButton(const QString& name, QWidget* parent, QHBoxLayout*& row);
// A label the clicks pass through to the row under it.
QLabel* passThrough(QLabel* l);
QLabel* iconLabel(const char* name, QWidget* parent);

// Sets the text only when it differs, so the cursor stays where it is while the user types.
void setTextKeepingCursor(QLineEdit* field, const std::string& text);

// The line under an amount field that says "Enter the amount" while its text is no amount;
// hidden until then.
QLabel* amountErrorLabel(const QString& name, QWidget* parent);
// Shows or hides that line and the field's error outline together.
void showAmountError(kit::AmountField* field, QLabel* error, bool shown);

// What an amount field's text is worth: parseAmountInput of it, 0 when it holds no amount.
std::int64_t typedAmount(const QString& text);
// The text an amount field starts with: empty for none.
QString amountFieldText(std::int64_t amount);
// Shows `amount` in the field unless the field already holds it as typed ("1,500" stays as
// typed for 1500, and a text that is no amount stays while the amount is none).
void showAmount(QLineEdit* field, std::int64_t amount);

} // namespace vp::counter::ui

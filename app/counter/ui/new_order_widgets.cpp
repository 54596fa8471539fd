/*
 * Builds and updates the small widgets that the page's parts share, keeping no state of its own.
 * The builders return widgets owned by the parent passed in, so callers keep plain pointers. The
 * updating functions are meant to run on each rebuild: the ones for text fields compare the field
 * with the new value first and write only on a difference, while money rows are deleted and made
 * again.
 */
#include "counter/ui/new_order_widgets.h"

#include "counter/counter_lines.h"
#include "shell/formatters.h"
#include "kit/amount_field.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/money_row.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace vp::counter::ui {

using namespace kit;

QVBoxLayout* columnOf(QWidget* w, int spacing)
{
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    return col;
}

QLabel* plainLabel(const QString& text, const QString& name, QWidget* parent, bool wrap)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    return l;
}

QFrame* divider(QWidget* parent, bool vertical)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

void setMoneyRows(QWidget* holder, const std::vector<MoneyLine>& rows)
{
    // The search returns a list of its own, so deleting children while walking it is fine. Only
    // direct children go, since each row deletes its own; the holder's layout is no widget and
    // stays for the new rows.
    for (QWidget* old : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete old;
    for (const MoneyLine& r : rows) {
        auto* row = new MoneyRow(r.label, r.amount, r.emphasised, std::nullopt, holder);
        row->setObjectName(qs(r.name));
        holder->layout()->addWidget(row);
    }
    holder->setVisible(!rows.empty());
}

QPushButton* rowButton(const QString& name, QWidget* parent, QHBoxLayout*& row)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setFlat(true);
    // Inside a dialog, an auto-default button could be pressed by Enter in another field.
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(44);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row = new QHBoxLayout(b);
    row->setContentsMargins(space::xs, space::xs, space::xs, space::xs);
    row->setSpacing(space::sm);
    return b;
}

QLabel* passThrough(QLabel* l)
{
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QLabel* iconLabel(const char* name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(icon(name, ThemeRole::onSurfaceVariant).pixmap(20, 20));
    return passThrough(l);
}

void setTextKeepingCursor(QLineEdit* field, const std::string& text)
{
    // Setting the text moves the cursor to the end, even when the text is the same.
    if (field->text().toStdString() != text)
        field->setText(qs(text));
}

QLabel* amountErrorLabel(const QString& name, QWidget* parent)
{
    auto* l = plainLabel(qs(std::string(kEnterTheAmount)), name, parent);
    l->setFont(themeFont(TextStyle::small));
    setTextRole(l, TextRole::error);
    l->hide();
    return l;
}

void showAmountError(kit::AmountField* field, QLabel* error, bool shown)
{
    error->setVisible(shown);
    field->setError(shown);
}

std::int64_t typedAmount(const QString& text)
{
    // A typed zero and a text that is no amount both give 0, so callers can't tell them apart from
    // this result.
    return shell::parseAmountInput(text.toStdString()).value_or(0);
}

QString amountFieldText(std::int64_t amount)
{
    return amount == 0 ? QString() : qs(shell::amountInputText(amount));
}

void showAmount(QLineEdit* field, std::int64_t amount)
{
    // Compares worth, not spelling. A field holding "12" is rewritten for 1500; for amount 0 a
    // field holding "1500" is emptied, because amountFieldText gives no text for 0.
    if (typedAmount(field->text()) != amount)
        field->setText(amountFieldText(amount));
}

} // namespace vp::counter::ui

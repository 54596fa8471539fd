/*
 * Keeps one chosen country and one chosen currency and shows them in two drop-downs filled from
 * the program's country and currency lists. The fields hold the truth and the boxes follow: a
 * user's choice changes the fields first, then showSelection moves the boxes, then onChanged
 * reports both values. Values set by the caller take the same way without the report. Rows stand
 * in list order, so a row index is also an index into the list.
 */
#include "shell/ui/country_currency_picker.h"

#include "kit/text_role.h"
#include "kit/metrics.h"
#include "kit/theme.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace vp::shell::ui {

using namespace kit;

namespace {

// Plain text format keeps Qt from reading markup in the caption, and the parent's font is the base
// for the themed one.
QLabel* caption(const QString& text, TextStyle style, QWidget* parent, TextRole colour)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(themeFont(style, parent->font()));
    setTextRole(l, colour);
    return l;
}

} // namespace

CountryCurrencyPicker::CountryCurrencyPicker(vp::shell::Country country,
                                             vp::shell::Currency currency, QWidget* parent)
    : QWidget(parent), country_(std::move(country)), currency_(std::move(currency)),
      countryBox_(new QComboBox(this)), currencyBox_(new QComboBox(this))
{
    setObjectName(QStringLiteral("countryCurrencyPicker"));
    countryBox_->setObjectName(QStringLiteral("countryBox"));
    currencyBox_->setObjectName(QStringLiteral("currencyBox"));
    // The code goes along as item data, which is what showSelection searches for; the visible name
    // may change without breaking the match.
    for (const auto& c : vp::shell::countries())
        countryBox_->addItem(QString::fromStdString(c.name), QString::fromStdString(c.code));
    for (const auto& c : vp::shell::currencies())
        currencyBox_->addItem(QString::fromStdString(vp::shell::currencyLabel(c)),
                              QString::fromStdString(c.code));
    for (QComboBox* box : {countryBox_, currencyBox_}) {
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        box->setMaxVisibleItems(12);
        box->setMinimumHeight(kControlHeight);
    }

    auto* countryLabel =
        caption(QStringLiteral("Country"), TextStyle::label, this, TextRole::onSurfaceVariant);
    auto* hint = caption(QStringLiteral("Used to check phone numbers"), TextStyle::small, this,
                         TextRole::onSurfaceVariant);
    hint->setObjectName(QStringLiteral("countryHint"));
    auto* currencyLabel =
        caption(QStringLiteral("Currency"), TextStyle::label, this, TextRole::onSurfaceVariant);
    // The buddy link ties each label to its box, which also gives the box a name for screen
    // readers.
    countryLabel->setBuddy(countryBox_);
    currencyLabel->setBuddy(currencyBox_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(countryLabel);
    column->addSpacing(space::xs);
    column->addWidget(countryBox_);
    column->addSpacing(space::xs);
    column->addWidget(hint);
    column->addSpacing(space::md);
    column->addWidget(currencyLabel);
    column->addSpacing(space::xs);
    column->addWidget(currencyBox_);

    showSelection();
    // activated, not currentIndexChanged: only the user's choice is reported.
    connect(countryBox_, &QComboBox::activated, this, &CountryCurrencyPicker::countryChosen);
    connect(currencyBox_, &QComboBox::activated, this, &CountryCurrencyPicker::currencyChosen);
}

void CountryCurrencyPicker::setSelection(const vp::shell::Country& country,
                                         const vp::shell::Currency& currency)
{
    country_ = country;
    currency_ = currency;
    showSelection();
}

// An unknown code makes findData return -1, and setting that index leaves the box with no row
// selected. Moving the boxes from here does not emit activated, so it cannot report a choice.
void CountryCurrencyPicker::showSelection()
{
    countryBox_->setCurrentIndex(countryBox_->findData(QString::fromStdString(country_.code)));
    currencyBox_->setCurrentIndex(currencyBox_->findData(QString::fromStdString(currency_.code)));
}

// Takes the country and, when it names a currency, that currency too, then reports both in a
// single signal. An index outside the list changes nothing.
void CountryCurrencyPicker::countryChosen(int index)
{
    const auto& all = vp::shell::countries();
    if (index < 0 || static_cast<std::size_t>(index) >= all.size())
        return;
    country_ = all[static_cast<std::size_t>(index)];
    if (country_.currencyCode)
        currency_ = vp::shell::findCurrency(country_.currencyCode);
    showSelection();
    // The signal passes references to the picker's own fields. A receiver that calls setSelection
    // while handling it changes the values behind them, so it must copy what it needs first.
    emit onChanged(country_, currency_);
}

// Changes the currency alone; the country stays, so the two may be paired freely.
void CountryCurrencyPicker::currencyChosen(int index)
{
    const auto& all = vp::shell::currencies();
    if (index < 0 || static_cast<std::size_t>(index) >= all.size())
        return;
    currency_ = all[static_cast<std::size_t>(index)];
    showSelection();
    emit onChanged(country_, currency_);
}

} // namespace vp::shell::ui

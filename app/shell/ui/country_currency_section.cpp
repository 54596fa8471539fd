/*
 * Connects the country and currency picker to the stored shop settings. Settings flow in through
 * refresh, which the rebuild scheduler runs again when they change, and the user's choices flow
 * out through changed. That hands the country over for storing and then, if the currency differs
 * from the one in use, opens a question whose acceptance starts a second write. While a question
 * is open, refresh leaves the picker alone, so question_ must be cleared before the stored values
 * can be shown again.
 */
#include "shell/ui/country_currency_section.h"

#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/settings_providers.h"
#include "shell/shop_settings.h"
#include "shell/ui/country_currency_picker.h"
#include "shell/ui/signed_in_write.h"
#include "kit/metrics.h"
#include "kit/section_card.h"
#include "kit/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::shell::ui {

using namespace kit;

namespace {

// The amount shown in the question, as stored: 150000 naira, or 1,500.00 cedi in pesewas.
constexpr std::int64_t kSampleAmount = 150000;

// Gives none both for settings that are not there and for a key that is not stored, so callers
// need no check of their own.
std::optional<std::string> setting(const db::SettingsMap* settings, const char* key)
{
    if (!settings)
        return std::nullopt;
    const auto it = settings->find(key);
    if (it == settings->end())
        return std::nullopt;
    return it->second;
}

// A free function, because the card's base class needs the picker before the section's own members
// exist. It reads the settings once; watching them starts later, in refresh.
CountryCurrencyPicker* makePicker(state::Container& container)
{
    const db::SettingsMap* settings = container.read(settingsProvider).valueOrNull();
    return new CountryCurrencyPicker(findCountry(setting(settings, "shop_country")),
                                     findCurrency(setting(settings, "shop_currency")));
}

// Builds the dialog without opening it. It deletes itself after closing, so whoever keeps it needs
// a pointer that notices this.
QDialog* questionDialog(const CurrencyQuestion& q, QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName("currencyQuestion");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QString::fromStdString(q.title));
    dialog->setMinimumWidth(360);
    dialog->setMaximumWidth(480);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(space::xl, space::xl, space::xl, space::lg);
    col->setSpacing(space::lg);
    auto* title = new QLabel(QString::fromStdString(q.title), dialog);
    title->setObjectName("questionTitle");
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setFont(themeFont(TextStyle::headlineSmall, title->font()));
    col->addWidget(title);
    auto* text = new QLabel(QString::fromStdString(q.text), dialog);
    text->setObjectName("questionText");
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    col->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(space::sm);
    buttons->addStretch();
    auto* cancel = new QPushButton("Cancel", dialog);
    cancel->setObjectName("cancelButton");
    cancel->setFlat(true);
    cancel->setMinimumHeight(kControlHeight);
    auto* change = new QPushButton("Change", dialog);
    change->setObjectName("changeButton");
    change->setProperty("vpFill", "primary");
    change->setMinimumHeight(kControlHeight);
    // Enter accepts the change, while Escape rejects it just as "Cancel" does.
    change->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(change, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(change);
    col->addLayout(buttons);
    return dialog;
}

} // namespace

// Formats one stored amount twice, first in the currency in use and then under an override for the
// proposed one. The inner block bounds the override, so the text is put together after it has
// ended.
CurrencyQuestion currencyChangeQuestion(const Currency& proposed)
{
    const std::string now = formatMoney(kSampleAmount);
    std::string after;
    {
        CurrencyOverride in(proposed);
        after = formatMoney(kSampleAmount);
    }
    return {"Count in " + proposed.name + "?",
            "Prices and past orders are not converted: " + now + " will show as " + after +
                ". Check your price list after changing."};
}

// The base class takes the picker first, and child() then gives it back; the cast holds because
// makePicker creates exactly that type.
CountryCurrencySection::CountryCurrencySection(state::Container& container, QWidget* parent)
    : SectionCard("Country and currency", makePicker(container), nullptr, parent), container_(container),
      picker_(static_cast<CountryCurrencyPicker*>(child()))
{
    setObjectName("countryCurrencySection");
    connect(picker_, &CountryCurrencyPicker::onChanged, this,
            guarded([this](const Country& country, const Currency& currency) { changed(country, currency); }));
    // The scheduler must exist before the first refresh, which watches the settings through it.
    scheduler_ = new state::RebuildScheduler(this, container_, [this] { runScreenGuarded([this] { refresh(); }); });
    refresh();
}

void CountryCurrencySection::refresh()
{
    // Watching comes before the early return, so the settings are watched during an open question
    // too.
    const db::SettingsMap* settings = scheduler_->watch(settingsProvider).valueOrNull();
    // While the question is open the picker keeps showing the currency being asked about.
    if (question_)
        return;
    picker_->setSelection(findCountry(setting(settings, "shop_country")),
                          findCurrency(setting(settings, "shop_currency")));
}

void CountryCurrencySection::changed(const Country& country, const Currency& currency)
{
    // Code and currency are copied before the write, since the arguments refer to the picker's own
    // fields and a refresh would overwrite them.
    const std::string code = country.code;
    writeAsSignedInUser(
        this, container_,
        [code](sql::Connection& c, const std::optional<db::User>& actor) {
            storeShopSetting(c, actor, "shop_country", code);
        },
        [this] { refresh(); },
        [this, currency] {
            // A country without a currency of its own keeps the current one, so the codes match
            // and there is nothing to ask.
            if (currency.code == currentCurrency().code)
                refresh();
            else
                ask(currency);
        });
}

void CountryCurrencySection::ask(const Currency& currency)
{
    // Rejecting emits finished at once, so the old question's handler has cleared question_ and
    // refreshed before the new dialog is built.
    if (question_)
        question_->reject();
    QDialog* dialog = questionDialog(currencyChangeQuestion(currency), this);
    question_ = dialog;
    connect(dialog, &QDialog::finished, this, guarded([this, dialog, currency](int result) {
                // The closed dialog is deleted only later, so the pointer would still be set and
                // refresh would return early. The comparison keeps an older dialog from clearing a
                // newer one.
                if (question_ == dialog)
                    question_ = nullptr;
                if (result != QDialog::Accepted) {
                    refresh();
                    return;
                }
                const std::string code = currency.code;
                writeAsSignedInUser(
                    this, container_,
                    [code](sql::Connection& c, const std::optional<db::User>& actor) {
                        storeShopSetting(c, actor, "shop_currency", code);
                    },
                    [this] { refresh(); });
            }));
    // open() returns at once, and the answer arrives through finished.
    dialog->open();
}

} // namespace vp::shell::ui

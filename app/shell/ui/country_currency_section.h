#pragma once

#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/country_currency.h"
#include "kit/section_card.h"

#include <QDialog>
#include <QPointer>

#include <string>



namespace vp::shell::ui {

class CountryCurrencyPicker;

// The question before the shop counts in another currency: nothing stored is converted, so
// it shows the same stored amount in the current and in the proposed currency.
struct CurrencyQuestion {
    std::string title;
    std::string text;
};
CurrencyQuestion currencyChangeQuestion(const Currency& proposed);

// The "Country and currency" card of the Shop settings page. A new country is stored at once;
// a new currency only after the owner confirms it, since prices and past orders keep their
// stored numbers. The picker shows the stored values again after a refusal, a failure or
// "Cancel".
class CountryCurrencySection : public kit::SectionCard {
    Q_OBJECT
public:
    explicit CountryCurrencySection(state::Container& container, QWidget* parent = nullptr);

    CountryCurrencyPicker* picker() const { return picker_; }
    // The open currency question, or null.
    QDialog* question() const { return question_; }

private:
    void refresh();
    void changed(const Country& country, const Currency& currency);
    void ask(const Currency& currency);

    state::Container& container_;
    CountryCurrencyPicker* picker_;
    state::RebuildScheduler* scheduler_;
    QPointer<QDialog> question_;
};

} // namespace vp::shell::ui

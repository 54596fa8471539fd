#pragma once

#include "shell/country_currency.h"

#include <QWidget>

class QComboBox;
class QLabel;

namespace vp::shell::ui {

// The shop's country and currency as two drop-downs, "Country" above "Currency". Choosing a
// country proposes its currency (the current one is kept for a country without one); both
// choices are reported through onChanged. The picker shows the choice at once; a caller that
// does not accept it puts its own values back with setSelection.
class CountryCurrencyPicker : public QWidget {
    Q_OBJECT
public:
    CountryCurrencyPicker(vp::shell::Country country, vp::shell::Currency currency,
                          QWidget* parent = nullptr);

    // Shows these values without reporting them. Rows are matched by their code.
    void setSelection(const vp::shell::Country& country, const vp::shell::Currency& currency);

    const vp::shell::Country& country() const { return country_; }
    const vp::shell::Currency& currency() const { return currency_; }

    QComboBox* countryBox() const { return countryBox_; }
    QComboBox* currencyBox() const { return currencyBox_; }

signals:
    void onChanged(const vp::shell::Country& country, const vp::shell::Currency& currency);

private:
    void countryChosen(int index);
    void currencyChosen(int index);
    void showSelection();

    vp::shell::Country country_;
    vp::shell::Currency currency_;
    QComboBox* countryBox_;
    QComboBox* currencyBox_;
};

} // namespace vp::shell::ui

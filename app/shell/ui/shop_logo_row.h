#pragma once

#include "platform/state/container.h"

#include <QImage>
#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace vp::shell::ui {

// The shop settings row of the logo: the logo in a 72 × 72 rounded box (an image icon when
// there is none) and "Add logo" or "Change logo", with "Remove" while there is one. Adding
// reads the chosen picture off the UI thread and stores it for the owner; a press while the
// previous one is still running is ignored.
class ShopLogoRow : public QWidget {
    Q_OBJECT
public:
    explicit ShopLogoRow(state::Container& container, QWidget* parent = nullptr);

    // Shows the stored value of shop_logo (none or "" for no logo).
    void showLogo(const std::optional<std::string>& logoText);

    // "Add logo" / "Change logo": the file dialog, then the picture read and stored.
    void pickShopLogo();
    // "Remove": no logo, stored at once without asking.
    void removeLogo();

    bool busy() const { return busy_; }
    bool hasLogo() const { return hasLogo_; }

private:
    void setBusy(bool busy);

    state::Container& container_;
    QLabel* box_;
    QPushButton* pick_;
    QPushButton* remove_;
    std::optional<std::string> shownText_;
    bool hasLogo_ = false;
    bool busy_ = false;
};

} // namespace vp::shell::ui

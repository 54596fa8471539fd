#pragma once

// One package definition as the Packages tab lists it.

#include "customers/package_contents.h"
#include "database/tables/packages.h"
#include "database/tables/services.h"

#include <QAbstractButton>

#include <string>
#include <vector>

class QToolButton;

namespace vp::customers::ui {

// What a definition's card says: the title, and the lines under it (what it covers with its
// pickups and deliveries, when that says anything; the days and the services; the note, when
// there is one).
struct PackageCardTexts {
    std::string title;
    std::vector<std::string> lines;

    friend bool operator==(const PackageCardTexts&, const PackageCardTexts&) = default;
};

// "Monthly (no longer sold) · ₦15,000" over "Shirt ×10 · 2 pickups", "30 days · Wash & Iron"
// and the note. `servicesText` is what the definition's services read as.
PackageCardTexts packageCardTexts(const db::Package& package, const GarmentTypeNames& names,
                                  const std::string& servicesText);

// The card ("packageCard", property "packageId"): the title in semi-bold ("packageTitle"),
// the lines ("packageLines") and, at its end, the copy button ("copyPackageButton"). A click
// anywhere but on the copy button, or Space and Enter while it has the focus, is `clicked`.
class PackageCard : public QAbstractButton {
    Q_OBJECT
public:
    PackageCard(const db::Package& package, const PackageCardTexts& texts, QWidget* parent = nullptr);

    QToolButton* copyButton() const { return copy_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QToolButton* copy_;
    bool keyboardFocus_ = false;
};

} // namespace vp::customers::ui

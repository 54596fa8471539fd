#pragma once

#include "customers/ui/customer_package_card_model.h"

#include <QFrame>

#include <functional>
#include <string>

class QToolButton;
class QWidget;

namespace vp::kit {
class ClampedText;
}

namespace vp::customers::ui {

// One package the customer bought, as an outlined card: the title ("packageTitle") and the line
// of its state, price, what is owed and its last day ("packageSubtitle"), with a button that
// opens and closes it ("packageExpandButton"; a click on the header does the same). Open, it
// shows the "Included" / "Used" / "Left" table ("packageTable"), the note on removed items
// ("removedItemsNote"), the "Sold on #" link ("soldOnLink"), the orders it was used on
// ("usedOnLink" each, or "notUsedYet") and, when the model offers it, "Cancel package"
// ("cancelPackageButton"). Long texts end in "…".
class CustomerPackageCard : public QFrame {
    Q_OBJECT
public:
    CustomerPackageCard(CustomerPackageCardModel model, bool expanded, QWidget* parent = nullptr);

    const CustomerPackageCardModel& model() const { return model_; }
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    // While a cancellation of this package is under way the cancel button takes no click.
    void setCancelling(bool cancelling);

    // Called with the order's id when one of its links is clicked.
    std::function<void(const std::string& orderId)> onOpenOrder;
    // Called when "Cancel package" is clicked.
    std::function<void()> onCancel;
    // Called after the person opened or closed the card.
    std::function<void(bool expanded)> onExpandedChanged;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* header();
    QWidget* content();
    QWidget* table(QWidget* parent);
    QWidget* link(const PackageOrderLink& link, const char* objectName, QWidget* parent);
    void toggle();

    CustomerPackageCardModel model_;
    bool expanded_;
    QWidget* header_ = nullptr;
    QToolButton* expandButton_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* cancelButton_ = nullptr;
};

} // namespace vp::customers::ui

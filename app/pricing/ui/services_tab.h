#pragma once

// The body of the Services tab: the services as cards, then the "Express options" and
// "Discounts" cards.

#include "database/tables/services.h"
#include "pricing/discount_presets.h"
#include "shell/speeds.h"

#include <QAbstractButton>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace vp::pricing::ui {

// A whole-width row that acts on a click anywhere on it: a title, an optional muted line under
// it (both cut with "…" when too long) and a trailing part.
class RowButton : public QAbstractButton {
    Q_OBJECT
public:
    RowButton(const std::string& title, const std::optional<std::string>& subtitle, QWidget* trailing,
              QWidget* parent = nullptr, bool boldTitle = false);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "Wash & Iron  ·  WI" and "Normal: ready in 2 days · Express: ready in 1 day (unless the option
// sets its own time)".
std::string serviceCardTitle(const db::Service& service);
std::string serviceCardSubtitle(const db::Service& service);

struct ServicesTabActions {
    std::function<void(const std::optional<db::Service>&)> editService;
    std::function<void()> reorderServices;
    std::function<void(const std::optional<shell::SpeedOption>&)> editSpeed;   // none: add one
    std::function<void(std::optional<std::size_t>)> editDiscount;       // none: add one
    std::function<void(std::size_t)> removeDiscount;
};

// The intro, "Change the order" ("reorderServicesButton", 2 or more services), one card per
// service ("serviceCard"), the "Express options" card ("speedOptionsCard": rows "speedRow",
// "None: every order is at normal speed." as "noSpeedOptions", "addSpeedButton") and the
// "Discounts" card ("discountsCard": rows "discountRow" with "removeDiscountButton",
// "addDiscountButton").
QWidget* servicesTab(const std::vector<db::Service>& services, const shell::SpeedOptions& speeds,
                     const DiscountPresets& presets, const ServicesTabActions& actions, QWidget* parent);

} // namespace vp::pricing::ui

#pragma once

#include "database/tables/services.h"

#include <functional>
#include <optional>
#include <string>

class QDialog;
class QWidget;

namespace vp::pricing::ui {

// The service editor's fields as typed, and what it closed with.
struct ServiceAnswer {
    enum class Action { save, remove };
    Action action = Action::save;
    std::string name;
    std::string normalHours;
    std::string expressHours;
    std::string shortCode;

    friend bool operator==(const ServiceAnswer&, const ServiceAnswer&) = default;
};

// The service editor ("serviceDialog") for the service, or a new one: "Service name"
// ("serviceName", focused, words capitalised), "Normal: ready in (hours)" ("normalHours",
// 48 for a new one), "Express: ready in (hours)" ("expressHours", 24), "Short code on garment
// tags" ("shortCode": capitals, at most 4; its hint the code the initials give), then
// "Remove" ("removeButton", editing only), "Cancel" and "Save" ("saveButton"). Escape or
// closing it give none.
QDialog* showServiceDialog(QWidget* parent, const std::optional<db::Service>& service,
                           std::function<void(std::optional<ServiceAnswer>)> done);

} // namespace vp::pricing::ui

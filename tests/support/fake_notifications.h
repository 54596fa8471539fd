/*
 * Stands in for the notification service and keeps each accepted notice in call order. Tests set
 * the failure switches beforehand, and a call that throws leaves the recorded notices and identity
 * as they were.
 */
#pragma once

// Desktop notifications that show nothing and record what they were asked to show.

#include "platform/notifications.h"

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp::test {

class FakeNotifications final : public Notifications {
public:
    struct Shown {
        std::uint32_t id;
        std::string title;
        std::string body;
    };

    void initialise(const NotificationIdentity& identity) override
    {
        // Counted before the refusal, so failed attempts show up too: two refused starts give 2.
        ++initialisations;
        if (refuseToStart)
            throw std::runtime_error("no notification server");
        this->identity = identity;
    }
    void show(std::uint32_t id, const std::string& title, const std::string& body) override
    {
        if (failingTitles.count(title))
            throw std::runtime_error("the notice was refused");
        shown.push_back({id, title, body});
    }

    std::vector<Shown> shown;
    NotificationIdentity identity;
    int initialisations = 0;
    bool refuseToStart = false;
    // Matched against the whole title; other titles still get through.
    std::set<std::string> failingTitles;
};

} // namespace vp::test

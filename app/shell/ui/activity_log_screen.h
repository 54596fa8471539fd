#pragma once

#include "database/tables/activity_log.h"
#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/activity_queries.h"
#include "shell/ui/screen_registry.h"

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vp::shell::ui {

// The Material icon that stands for each kind of entry.
const char* activityIconName(ActivityIcon icon);

// What the list's model answers besides Qt::DisplayRole (the entry's text).
enum ActivityListRole {
    kActivityMetaRole = Qt::UserRole + 1, // "<date and time> · <who>"
    kActivityOrderIdRole,                 // the order's id, or an empty string
    kActivityActionRole,                  // the action word
    kActivityIsMoreRole,                  // true only on the closing "Show older entries" row
};

// The entries as rows, and one closing row that holds the "Show older entries" button when the
// list is as long as its limit.
class ActivityListModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Entry {
        QString details;
        QString meta;
        QString orderId;
        QString action;
        ActivityIcon icon = ActivityIcon::pencil;
    };

    using QAbstractListModel::QAbstractListModel;

    void setEntries(std::vector<Entry> entries, bool endsWithMore);
    int entryCount() const { return static_cast<int>(entries_.size()); }
    bool isMoreRow(int row) const { return endsWithMore_ && row == entryCount(); }
    const Entry* entry(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Entry> entries_;
    bool endsWithMore_ = false;
};

// The owner's record of changes: category chips over the newest entries, 300 at a time. Pushed
// over the home shell; its back action pops it. An entry with an order opens the order's page
// (the orders' OrderPage route; nothing while no one offers it).
class ActivityLogScreen : public QWidget {
    Q_OBJECT
public:
    explicit ActivityLogScreen(const ScreenContext& context, QWidget* parent = nullptr);

    const ActivityFilter& filter() const { return filter_; }

private:
    void choose(std::optional<std::string> category);
    void showOlder();
    void openEntry(const QModelIndex& index);
    void refresh();
    void fillList(const std::vector<db::Activity>& rows, const std::map<std::string, std::string>& names);
    void showBody(QWidget* widget);

    const ScreenContext context_;
    state::Container& container_;
    state::RebuildScheduler* scheduler_;
    ActivityFilter filter_;

    QScrollArea* chipRow_;
    std::vector<std::pair<std::optional<std::string>, QPushButton*>> chips_;
    QWidget* bodyHolder_;
    QVBoxLayout* bodyLayout_;
    QWidget* body_ = nullptr;
    QListView* list_;
    ActivityListModel* model_;
    QWidget* empty_;

    // What the list shows now, so an unchanged value does not rebuild it.
    std::optional<ActivityFilter> shownFilter_;
    std::vector<db::Activity> shownRows_;
    std::map<std::string, std::string> shownNames_;
};

} // namespace vp::shell::ui

/*
 * Checks the model behind the staff list without any view: first what each row answers for its
 * roles, then how a shown list turns into a new one. The second test gives the model two lists in
 * turn, counts the signals of the second call, and compares rows and persistent indexes with the
 * expected result. Qt's model tester watches both calls and reports broken signal order as console
 * warnings, which the test captures.
 */
#include "shell/ui/staff_list_model.h"

#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>

#include <map>

namespace {

using vp::db::User;
using vp::shell::ui::StaffListModel;
namespace ui = vp::shell::ui;

// Leaves the remaining fields at their defaults, so two users built from the same arguments
// compare equal.
User user(const std::string& id, const std::string& name, const std::string& role = "cashier", bool active = true)
{
    User u;
    u.id = id;
    u.name = name;
    u.role = role;
    u.active = active;
    return u;
}

// Reads the ids through data(), the way a view does, and not through userAt, so the roles are
// tested along with the order.
std::vector<std::string> shownIds(const StaffListModel& model)
{
    std::vector<std::string> ids;
    for (int r = 0; r < model.rowCount(); ++r)
        ids.push_back(model.index(r).data(ui::kStaffUserIdRole).toString().toStdString());
    return ids;
}

TEST(StaffListModel, RowsAnswerWhatTheCardShows)
{
    StaffListModel model;
    // The ids must run from u1 upwards in row order, because the loop below builds them as "u"
    // plus the row number plus one. The names cover markup kept as typed, a small letter whose
    // initial is capitalised, an empty name without an initial, and an accented letter that needs
    // more than ASCII to become a capital. "Head washer" has no label of its own and is shown as
    // stored.
    model.setUsers({user("u1", "<b>Ben</b>", "manager", false), user("u2", "ada", "owner"),
                    user("u3", "Cy", "Head washer"), user("u4", "", "cashier"), user("u5", "\u00E9mile", "cashier")},
                   std::string("u2"));

    struct Expected {
        QString display;
        QString name;
        QString roleLabel;
        bool active;
        bool you;
        QString initial;
        QString description;
    };
    const std::vector<Expected> expected{
        {"<b>Ben</b> (inactive)", "<b>Ben</b>", "Manager", false, false, "<", "Manager"},
        {"ada", "ada", "Owner", true, true, "A", "Owner, You"},
        {"Cy", "Cy", "Head washer", true, false, "C", "Head washer"},
        {"", "", "Cashier", true, false, "", "Cashier"},
        {QString::fromUtf8("\u00E9mile"), QString::fromUtf8("\u00E9mile"), "Cashier", true, false,
         QString::fromUtf8("\u00C9"), "Cashier"},
    };
    ASSERT_EQ(model.rowCount(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const QModelIndex index = model.index(static_cast<int>(i));
        const auto& e = expected[i];
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), e.display);
        EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(), e.display);
        EXPECT_EQ(index.data(ui::kStaffNameRole).toString(), e.name);
        EXPECT_EQ(index.data(ui::kStaffRoleLabelRole).toString(), e.roleLabel);
        EXPECT_EQ(index.data(ui::kStaffActiveRole).toBool(), e.active);
        EXPECT_EQ(index.data(ui::kStaffIsYouRole).toBool(), e.you);
        EXPECT_EQ(index.data(ui::kStaffInitialRole).toString(), e.initial);
        EXPECT_EQ(index.data(Qt::AccessibleDescriptionRole).toString(), e.description);
        EXPECT_EQ(model.userAt(static_cast<int>(i))->id, "u" + std::to_string(i + 1));
        EXPECT_EQ(model.rowOf("u" + std::to_string(i + 1)), static_cast<int>(i));
        EXPECT_TRUE(model.flags(index) & Qt::ItemIsEnabled);
    }
    EXPECT_EQ(model.userAt(-1), nullptr);
    EXPECT_EQ(model.userAt(5), nullptr);
    EXPECT_EQ(model.rowOf("nobody"), -1);
    // Row 5 lies past the last row, so index() gives an invalid index and its data is an empty
    // variant.
    EXPECT_FALSE(model.index(5).data(Qt::DisplayRole).isValid());
}

// A new list arrives as the inserts, removals, moves and changes that lead to it: the rows end
// up as given, no reset ever happens, and an index held on a person (the keyboard's place) stays
// on that person wherever they move.
TEST(StaffListModel, ANewListIsAppliedRowByRowAndIndexesFollowThePeople)
{
    struct Case {
        const char* what;
        std::vector<User> before;
        std::vector<User> after;
        std::optional<std::string> youBefore;
        std::optional<std::string> youAfter;
        int inserted;
        int removed;
        int changed; // rows whose data changed in place
    };
    const User a = user("a", "Ada", "owner");
    const User b = user("b", "Ben");
    const User c = user("c", "Cy");
    const User d = user("d", "Dee");
    const User e = user("e", "Eve");
    // The numbers are rows inserted, removed and changed; moves are not counted, so the reversed
    // order expects three zeros. A rename that also changes place expects one change. With d, a,
    // e, c after a, b, c, two rows come and b goes. When the signed-in person changes from a to c,
    // both rows change: one loses the mark and the other gains it.
    const std::vector<Case> cases{
        {"first list", {}, {a, b, c}, {}, {}, 3, 0, 0},
        {"the same list again", {a, b, c}, {a, b, c}, "a", "a", 0, 0, 0},
        {"one added in the middle", {a, c}, {a, b, c}, {}, {}, 1, 0, 0},
        {"one gone", {a, b, c}, {a, c}, {}, {}, 0, 1, 0},
        {"all gone", {a, b, c}, {}, {}, {}, 0, 3, 0},
        {"switched off", {a, b, c}, {a, user("b", "Ben", "cashier", false), c}, {}, {}, 0, 0, 1},
        {"renamed to the top", {a, b, c}, {user("c", "Abe"), a, b}, {}, {}, 0, 0, 1},
        {"renamed to the end", {a, b, c}, {b, c, user("a", "Zed", "owner")}, {}, {}, 0, 0, 1},
        {"order reversed", {a, b, c}, {c, b, a}, {}, {}, 0, 0, 0},
        {"added, gone and moved at once", {a, b, c}, {d, a, e, c}, {}, {}, 2, 1, 0},
        {"signed in as another", {a, b, c}, {a, b, c}, "a", "c", 0, 0, 2},
        {"role changed", {a, b}, {a, user("b", "Ben", "manager")}, {}, {}, 0, 0, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Must exist before the tester, which in Warning mode prints what it finds instead of
        // failing the test.
        vp::test::ConsoleCapture console;
        StaffListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        model.setUsers(k.before, k.youBefore);

        // Taken between the two lists, so each index starts on a person of the old list and has to
        // survive the change.
        std::map<std::string, QPersistentModelIndex> held;
        for (int r = 0; r < model.rowCount(); ++r)
            held[model.userAt(r)->id] = QPersistentModelIndex(model.index(r));
        // Connected after the first list is in place, so only the second call is counted. Signal
        // ranges include both ends: rows 3 to 5 are 5 - 3 + 1 = 3 rows.
        int resets = 0, inserted = 0, removed = 0, changed = 0;
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [&](const QModelIndex&, int first, int last) { removed += last - first + 1; });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& from, const QModelIndex& to) { changed += to.row() - from.row() + 1; });

        model.setUsers(k.after, k.youAfter);

        std::vector<std::string> expectedIds;
        for (const auto& u : k.after)
            expectedIds.push_back(u.id);
        EXPECT_EQ(shownIds(model), expectedIds);
        for (int r = 0; r < model.rowCount(); ++r) {
            EXPECT_EQ(*model.userAt(r), k.after[static_cast<std::size_t>(r)]) << r;
            // An empty youAfter equals no id, so with nobody signed in every row must answer
            // false.
            EXPECT_EQ(model.index(r).data(ui::kStaffIsYouRole).toBool(), k.youAfter == k.after[static_cast<std::size_t>(r)].id) << r;
        }
        for (const auto& [id, index] : held) {
            const int now = model.rowOf(id);
            if (now < 0)
                EXPECT_FALSE(index.isValid()) << id << " left the list";
            else
                EXPECT_EQ(index.row(), now) << id;
        }
        EXPECT_EQ(resets, 0);
        EXPECT_EQ(inserted, k.inserted);
        EXPECT_EQ(removed, k.removed);
        EXPECT_EQ(changed, k.changed);
        // The message is built only when the check fails, which is when there is a first line to
        // show.
        EXPECT_TRUE(console.lines().empty()) << "the model tester found: " << console.lines().front();
    }
}

} // namespace

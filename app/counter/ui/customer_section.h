#pragma once
// The first part of the New order page. Without a customer: the unfinished orders of this
// device and the customer search with its "Add" row. With one: the customer's card with
// "Repeat last order", "Change customer", "No address saved. Add one" and the packages panel.
#include "counter/order_drafts.h"
#include "counter/repeat_last_order.h"
#include "counter/repeat_skips.h"
#include "counter/ui/new_order_section.h"
#include "customers/customer_providers.h"
#include "platform/state/container.h"

#include <QAbstractButton>
#include <QPointer>

#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vp::counter::ui {

// From this window width on the card's repeat control is the text button "Repeat last".
inline constexpr int kRepeatTextWidth = 600;

// A cheap painted list row: an icon, a title and an optional muted subtitle, each on one line
// ending in "…" when cut; user texts as typed. Clicks (and Enter while it has the focus) run it.
class SectionRow : public QAbstractButton {
    Q_OBJECT
public:
    SectionRow(std::string iconName, QString title, QString subtitle, QWidget* parent = nullptr);
    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    // The row shown as the one Enter picks.
    void setHighlighted(bool on);
    // Room kept free at the end for a control laid over the row.
    void setTrailingSpace(int pixels);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string iconName_;
    QString title_;
    QString subtitle_;
    bool highlighted_ = false;
    int trailing_ = 0;
};

class CustomerSection : public NewOrderSection {
    Q_OBJECT
public:
    explicit CustomerSection(const NewOrderPageContext& page, QWidget* parent = nullptr);
    ~CustomerSection() override;

    void rebuild() override;

    // The customers the search shows (at most 5), as last delivered.
    const std::vector<db::Customer>& results() const { return results_; }
    // The row Up and Down move to and Enter picks: an index into the results, or results().size()
    // for the "Add" row; -1 for none.
    int highlightedRow() const { return highlighted_; }

    // What the rows and buttons do.
    void pickCustomer(const db::Customer& customer);
    void addNewCustomer();
    void openDraft(const OrderDraft& draft);
    void discardDraft(const std::string& draftId);
    void changeCustomer();
    void addAddress();
    void repeatLastOrder();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildSearchPart();
    void buildCard();
    void showSearchPart();
    void showCard();
    void showDrafts();
    void showResults();
    void showPackages();
    void applyWidth();
    void watchQuery(const std::string& query);
    void moveHighlight(int step);
    void repeatFrom(std::shared_ptr<std::vector<RepeatStep>> steps, std::size_t next);

    // Without a customer.
    QWidget* searchPart_ = nullptr;
    QWidget* draftsCard_ = nullptr;
    QWidget* draftRows_ = nullptr;
    QLineEdit* search_ = nullptr;
    QWidget* resultRows_ = nullptr;
    // With one.
    QWidget* card_ = nullptr;
    QWidget* avatar_ = nullptr;
    QWidget* nameText_ = nullptr;
    QWidget* phoneText_ = nullptr;
    QWidget* prefersText_ = nullptr;
    QPushButton* repeatText_ = nullptr;
    QToolButton* repeatIcon_ = nullptr;
    QToolButton* change_ = nullptr;
    QPushButton* addAddress_ = nullptr;
    QWidget* packagesDivider_ = nullptr;
    QWidget* packagesPart_ = nullptr;

    std::vector<OrderDraft> drafts_;
    std::vector<std::string> shownDraftIds_;
    std::vector<db::Customer> results_;
    std::vector<std::string> shownResultIds_;
    std::optional<std::string> shownAddLabel_;
    std::optional<std::string> watchedQuery_;
    int highlighted_ = -1;
    bool repeating_ = false;
    bool searchShown_ = false;
    QPointer<QWidget> widthSource_;
    std::optional<std::string> shownCustomerId_;
    state::Subscription draftsWatch_;
    state::Subscription searchWatch_;
};

} // namespace vp::counter::ui

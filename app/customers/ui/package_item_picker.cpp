/*
 * Lets the user pick items and piece counts for one group of a package in a dialog.
 * pickPackageItems reads the candidates, builds the state and opens the picker. From then on
 * state_ holds the truth: a click or keystroke in the content changes it first, and the show
 * methods then redraw from it. Done turns the state into groups kept in result_, and the dialog's
 * finished signal hands result_ to the callback. The count rows are replaced as a whole, after
 * which the tab order and the height have to be worked out again.
 */
#include "customers/ui/package_item_picker.h"

#include "customers/package_texts.h"
#include "customers/ui/package_editor_dialog_parts.h"
#include "database/database_providers.h"
#include "platform/while_alive.h"
#include "pricing/price_list_providers.h"
#include "pricing/price_list_queries.h"
#include "shell/error_hooks.h"
#include "kit/affix_field.h"
#include "kit/answer_dialog.h"
#include "kit/chip.h"
#include "kit/choice_row.h"
#include "kit/dialog_heading.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <set>

namespace vp::customers::ui {

using namespace kit;
using shell::guarded;

namespace {

constexpr int kPickerWidth = 480;
constexpr int kCountFieldWidth = 130;

} // namespace

PackageItemPicker::PackageItemPicker(PackagePickerState state, QWidget* parent,
                                     std::function<void(std::optional<PackageContents>)> done)
    : QDialog(parent), state_(std::move(state)), done_(std::move(done))
{
    setObjectName("packageItemPicker");
    setAttribute(Qt::WA_DeleteOnClose);
    const QString title = QString::fromStdString(state_.title());
    setWindowTitle(title);
    // finished comes after Done, Cancel and closing alike. Only finish() fills result_, so in the
    // other cases the callback gets an empty optional.
    connect(this, &QDialog::finished, this, guarded([this](int) {
                if (done_)
                    done_(result_);
            }));

    // kPickerWidth for the content, space::lg beside it where the vertical scroll bar fits, and
    // space::xl twice for what surrounds the scroll area.
    setFixedWidth(kPickerWidth + space::lg + 2 * space::xl);
    auto* outer = dialogColumn(this, title, 0);
    outer->addSpacing(space::md);
    // The content scrolls in its own column; the title and the buttons stay in view.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("pickerScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    auto* body = new QWidget(scroll);
    // Fixed before anything is measured: fitScrollToContent asks how high the body is at its
    // current width, and the texts wrap by that width.
    body->setFixedWidth(kPickerWidth);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, space::sm, 0);
    col->setSpacing(space::md);
    scroll->setWidget(body);
    scroll->setFixedWidth(kPickerWidth + space::lg);
    scroll_ = scroll;
    body_ = body;
    // As tall as what it holds, up to what the window allows; beyond that it scrolls.
    const QWidget* window = parent ? parent->window() : nullptr;
    // Taken once, when the picker is made. A window 700 high allows 500; one 400 high would give
    // 200 and is raised to 240; without a parent the limit is 600.
    maxHeight_ = std::max(240, (window ? window->height() : 800) - 200);
    outer->addWidget(scroll, 1);

    auto* intro = plainText("Tick the items, then say how many pieces.", TextStyle::body, body);
    intro->setObjectName("pickerIntro");
    col->addWidget(intro);

    // Without a search field search_ stays null, which the focus choice at the end and
    // chainTabOrder both allow for.
    if (showsPickerSearch(state_)) {
        search_ = findItemField(body);
        col->addWidget(search_);
        // A search changes which chips are visible, not what is ticked, so the count rows and the
        // summary are left alone.
        connect(search_, &QLineEdit::textChanged, this, guarded([this](const QString& text) {
                    state_.search = text.toStdString();
                    showChips();
                }));
    }

    auto* chips = chipArea("itemChips", body);
    Chip* firstChip = nullptr;
    for (const auto& item : state_.candidates) {
        // An excluded item gets no chip at all, so no search can bring it up.
        if (state_.excluded.count(item.id))
            continue;
        Chip* chip = addChip(chips, QString::fromStdString(item.name), "itemChip");
        chip->setProperty("itemId", QString::fromStdString(item.id));
        chips_[item.id] = chip;
        // chips_ is sorted by id; this list keeps the order in which the chips were added, for the
        // Tab key.
        chipOrder_.push_back(chip);
        if (!firstChip)
            firstChip = chip;
        connect(chip, &QAbstractButton::clicked, this, guarded([this, id = item.id] {
                    toggleTicked(state_, id);
                    // Sets the chip's mark again from state_, whatever the click did to the button
                    // itself.
                    showChips();
                    showCounts();
                    showSummary();
                }));
    }
    col->addWidget(chips);

    countChoice_ = new QWidget(body);
    countChoice_->setObjectName("countChoice");
    auto* choiceColumn = new QVBoxLayout(countChoice_);
    choiceColumn->setContentsMargins(0, 0, 0, 0);
    choiceColumn->setSpacing(0);
    countQuestion_ = plainText(std::string(), TextStyle::body, countChoice_);
    countQuestion_->setObjectName("countQuestion");
    choiceColumn->addWidget(countQuestion_);
    each_ = new ChoiceRow("A count for each item", std::string("e.g. 15 shirts and 10 trousers"), std::nullopt,
                          ChoiceRow::Mark::radio, countChoice_);
    each_->setObjectName("eachCountChoice");
    shared_ = new ChoiceRow("One count shared by all of them", std::string("e.g. 30 pieces in total, any mix of these"),
                            std::nullopt, ChoiceRow::Mark::radio, countChoice_);
    shared_->setObjectName("sharedCountChoice");
    // Auto-exclusion works among buttons with the same parent, which is why both rows belong to
    // countChoice_.
    each_->setAutoExclusive(true);
    shared_->setAutoExclusive(true);
    choiceColumn->addWidget(each_);
    choiceColumn->addWidget(shared_);
    col->addWidget(countChoice_);
    const auto choose = [this](bool shared) {
        chooseShared(state_, shared);
        showCounts();
        showSummary();
    };
    // clicked rather than toggled: showCounts calls setChecked on both rows, which can emit
    // toggled and would lead back here.
    connect(each_, &QAbstractButton::clicked, this, guarded([choose] { choose(false); }));
    connect(shared_, &QAbstractButton::clicked, this, guarded([choose] { choose(true); }));

    // Keeps the place of the count rows between the choice and the summary while the widget in it
    // is swapped.
    countsColumn_ = new QVBoxLayout;
    countsColumn_->setContentsMargins(0, 0, 0, 0);
    col->addLayout(countsColumn_);

    summary_ = addSummaryBox(col, body, nullptr);
    message_ = errorLine("pickerMessage", body);
    col->addWidget(message_);

    auto buttons = addDialogButtons(this, outer, space::lg);
    auto* doneButton = addMainButton(buttons, QStringLiteral("Done"), "doneButton");
    cancel_ = buttons.cancel;
    doneButton_ = doneButton;
    connect(doneButton, &QPushButton::clicked, this, guarded([this] { finish(); }));

    // Called once all parts exist: showSummary writes to summary_ and message_, and showCounts
    // puts cancel_ and doneButton_ into the tab order. showCounts comes last so that the final
    // height is measured with the count rows in place.
    showChips();
    showSummary();
    showCounts();
    if (search_)
        search_->setFocus(Qt::OtherFocusReason);
    else if (firstChip)
        firstChip->setFocus(Qt::OtherFocusReason);
}

// Sets every chip from state_: the mark from the ticked items, the visibility from shownChips. The
// two are separate, so hiding a chip does not untick its item.
void PackageItemPicker::showChips()
{
    std::set<std::string> shown;
    for (const auto& item : shownChips(state_))
        shown.insert(item.id);
    for (const auto& [id, chip] : chips_) {
        chip->setChecked(state_.ticked.count(id) != 0);
        chip->setVisible(shown.count(id) != 0);
    }
}

void PackageItemPicker::showCounts()
{
    const auto ticked = tickedItems(state_);
    const auto question = countChoiceText(state_);
    countChoice_->setVisible(question.has_value());
    countQuestion_->setText(QString::fromStdString(question.value_or(std::string())));
    each_->setChecked(!state_.shared);
    shared_->setChecked(state_.shared);

    // The count rows are made again only when the ticked items or the choice change, so a
    // field being typed in keeps the cursor.
    QWidget* focused = QApplication::focusWidget();
    // Asked before the old rows are hidden, since hiding a focused field moves the focus
    // elsewhere.
    const bool hadFocus = counts_ && focused && counts_->isAncestorOf(focused);
    if (counts_) {
        // removeWidget only takes the old rows out of the layout. They are hidden at once so that
        // they do not show beside the new ones, and are deleted when control is back in the event
        // loop.
        countsColumn_->removeWidget(counts_);
        counts_->hide();
        counts_->deleteLater();
    }
    // A child of the body and not of countChoice_: with one item ticked the choice is hidden, but
    // that item's count row must still show.
    counts_ = new QWidget(countChoice_->parentWidget());
    counts_->setObjectName("pickerCounts");
    auto* rows = new QVBoxLayout(counts_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(space::sm);
    QWidget* first = nullptr;
    if (usesSharedTotal(state_)) {
        auto* total = countField(QStringLiteral("pieces"), QStringLiteral("How many pieces in total"), "totalField",
                                 counts_);
        total->setText(QString::fromStdString(state_.total));
        // textEdited is emitted for typing and not for setText, so putting the stored text back is
        // not taken as input.
        connect(total, &QLineEdit::textEdited, this, guarded([this](const QString& text) {
                    typeTotal(state_, text.toStdString());
                    showMessage();
                    showSummary();
                }));
        addCaptionedField(rows, QStringLiteral("How many pieces in total"), total, counts_);
        first = total;
    } else {
        for (const auto& item : ticked) {
            auto* row = new QHBoxLayout;
            row->setSpacing(space::md);
            const std::string itemName = customers::itemName(state_.names, item.id);
            auto* name = plainText(itemName, TextStyle::body, counts_);
            name->setObjectName("countItemName");
            row->addWidget(name, 1);
            auto* count = countField(QStringLiteral("pcs"), QStringLiteral("How many"), "countField", counts_);
            count->setPlaceholderText(QStringLiteral("How many"));
            // Replaces the plain label given to countField, so that a screen reader can tell the
            // rows apart.
            count->setAccessibleName(QStringLiteral("How many ") + QString::fromStdString(itemName));
            count->setFixedWidth(kCountFieldWidth);
            count->setProperty("itemId", QString::fromStdString(item.id));
            // Text typed earlier survives a rebuild because it is put back from state_.counts.
            // find() leaves the map as it is; operator[] would add an empty entry for an item
            // without a count.
            const auto typed = state_.counts.find(item.id);
            count->setText(QString::fromStdString(typed == state_.counts.end() ? std::string() : typed->second));
            connect(count, &QLineEdit::textEdited, this, guarded([this, id = item.id](const QString& text) {
                        typeCount(state_, id, text.toStdString());
                        showMessage();
                        showSummary();
                    }));
            row->addWidget(count);
            rows->addLayout(row);
            if (!first)
                first = count;
        }
    }
    countsColumn_->addWidget(counts_);
    // Shown now rather than when the layout gets to it, so that the height fitted below counts it.
    counts_->show();
    orderTabs();
    // The field that had the focus is on its way out, so the first new one takes over. If no field
    // was made, the focus is left where it went.
    if (hadFocus && first)
        first->setFocus(Qt::OtherFocusReason);
    fitScrollToContent(scroll_, body_, maxHeight_);
    adjustSize();
}

// The order is search, chips, the two choices, the count fields, Cancel, Done. Hidden widgets stay
// in the chain, as Qt passes over them when Tab is pressed, so a search needs no new order.
void PackageItemPicker::orderTabs()
{
    std::vector<QWidget*> order{search_};
    order.insert(order.end(), chipOrder_.begin(), chipOrder_.end());
    order.push_back(each_);
    order.push_back(shared_);
    for (QWidget* stop : tabStops(counts_))
        order.push_back(stop);
    order.push_back(cancel_);
    order.push_back(doneButton_);
    chainTabOrder(order);
}

// Ends in showMessage, which also fits the height again, because a new summary may wrap over more
// or fewer lines.
void PackageItemPicker::showSummary()
{
    summary_->setText(QString::fromStdString(pickerSummary(state_)));
    showMessage();
}

void PackageItemPicker::showMessage()
{
    // Set before measuring: a hidden label adds no height, a shown one does.
    showError(message_, QString::fromStdString(state_.message.value_or(std::string())));
    fitScrollToContent(scroll_, body_, maxHeight_);
    adjustSize();
}

void PackageItemPicker::finish()
{
    // An empty answer means there are no groups to hand over: the dialog stays open and shows
    // state_.message.
    auto groups = pickerDone(state_);
    if (!groups) {
        showMessage();
        return;
    }
    // Must be set before accept(), which emits finished; the handler connected in the constructor
    // reads it there.
    result_ = std::move(*groups);
    accept();
}

void pickPackageItems(const shell::ui::ScreenContext& context, QWidget* editor, const PackageContents& groups,
                      std::optional<std::size_t> index, std::function<void(std::optional<PackageContents>)> done)
{
    auto database = context.container.read(db::databaseProvider);
    // Held as a pointer because the continuation runs after this function has returned, so the
    // container must outlive the read. groups and index are copied into the lambda for the same
    // reason.
    state::Container* container = &context.container;
    // The candidates as they stand when the picker opens; they are not refreshed while it is open.
    database->run([](sql::Connection& c) { return pricing::readGarmentTypes(c); })
        .then(QCoreApplication::instance(),
              whileAlive(editor, [editor, container, groups, index, done = std::move(done)](
                                     QFuture<std::vector<db::GarmentType>> read) {
                  shell::runGuarded([&] {
                      // result() throws again what the read threw, so it is called inside the
                      // guard, and a failed read opens no picker.
                      const std::vector<db::GarmentType> items = read.result();
                      PackagePickerState state =
                          openPackagePicker(items, container->read(pricing::garmentTypeNamesProvider), groups, index);
                      auto* picker = new PackageItemPicker(std::move(state), editor, done);
                      // open() returns at once; the outcome comes later through done.
                      picker->open();
                  });
              }));
}

} // namespace vp::customers::ui

/*
 * Builds and runs the form that creates, copies, edits or removes a package definition. What the
 * person enters goes from the widgets into state_, and the show methods draw from state_ and the
 * price lists, so the two meet in one place. A change in a watched price list runs rebuild(),
 * which draws the chips, group rows and summary again and leaves the typed fields alone. Save and
 * Remove first ask the state whether a write may start, then run it on the database, and both end
 * in writeEnded(), which closes the dialog or shows the reason it stayed open. The scheduler has
 * to exist before the first rebuild(), since the lists are watched through it.
 */
#include "customers/ui/package_editor_dialog.h"

#include "customers/package_definitions.h"
#include "customers/package_texts.h"
#include "customers/package_editor_state.h"
#include "customers/ui/package_editor_dialog_parts.h"
#include "customers/ui/package_item_picker.h"
#include "database/database_providers.h"
#include "platform/state/rebuild_scheduler.h"
#include "platform/while_alive.h"
#include "pricing/price_list_providers.h"
#include "shell/country_currency.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/permissions.h"
#include "kit/affix_field.h"
#include "kit/amount_field.h"
#include "kit/answer_dialog.h"
#include "kit/chip.h"
#include "kit/clamped_text.h"
#include "kit/dialog_heading.h"
#include "kit/icon.h"
#include "kit/icon_button.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/segment_button.h"
#include "kit/switch.h"
#include "kit/text_button.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <set>

namespace vp::customers::ui {

using namespace kit;
using shell::guarded;

namespace {

// The width of the form's column itself. The scroll area is wider than this by space::lg, and the
// dialog wider again by twice space::xl, so a change here carries through to all three.
constexpr int kEditorWidth = 480;

// Gives the list inside value, or an empty one while it has none, so callers can loop without
// asking about loading. The result is a reference, so value must outlive its use.
template <class T>
const T& loadedOr(const state::AsyncValue<T>& value)
{
    // Static because a reference to it is returned: a plain local would be gone by then. There is
    // one for each T, shared by all calls.
    static const T empty{};
    return value.hasValue() ? value.value() : empty;
}

// A whole-width row that acts on a click anywhere but on its trailing button.
class GroupRow : public QAbstractButton {
public:
    // The runs are joined into one string for the button's text and accessible name, because the
    // visible text is drawn by a child label and the button would otherwise have no name of its
    // own. The joining must come before the runs are moved into that label.
    GroupRow(std::vector<ClampedText::Run> runs, QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName("groupRow");
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        QString all;
        for (const auto& run : runs)
            all += run.text;
        setText(all);
        setAccessibleName(all);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(space::sm, space::xxs, 0, space::xxs);
        row->setSpacing(space::sm);
        auto* text = new ClampedText(std::move(runs), 0, this);
        text->setObjectName("groupText");
        row->addWidget(text, 1, Qt::AlignVCenter);
        remove_ = iconButton("delete", QStringLiteral("Remove"), QStringLiteral("removeGroupButton"), this);
        row->addWidget(remove_, 0, Qt::AlignVCenter);
    }
    QToolButton* removeButton() const { return remove_; }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    // Qt asks this on press, move and release, so the row is not clicked when the pointer is over
    // the Remove button. A press on the text that is dragged onto Remove and let go there does
    // nothing. Both rectangles are in the row's own coordinates, as the button is its child.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos) && !remove_->geometry().contains(pos); }
    // Paints just the veil behind the child widgets, not the button's text, which the label
    // already shows. The veil is 12% opaque while pressed and 6% under the mouse or with keyboard
    // focus; at rest nothing is drawn.
    void paintEvent(QPaintEvent*) override
    {
        if (!underMouse() && !isDown() && !hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor veil = currentAppTheme().colors.onSurface;
        veil.setAlphaF(isDown() ? 0.12f : 0.06f);
        p.setPen(Qt::NoPen);
        p.setBrush(veil);
        p.drawRoundedRect(QRectF(rect()), kChipRadius, kChipRadius);
    }

private:
    QToolButton* remove_;
};

// The row's text with each item's state in semi-bold in the error colour.
std::vector<ClampedText::Run> groupRuns(const PackageAllowance& group, const PackageEditorLists& lists, const QFont& base)
{
    QFont bold = base;
    bold.setWeight(QFont::DemiBold);
    std::vector<ClampedText::Run> runs;
    for (const GroupRowRun& run : groupRowText(group, lists))
        runs.push_back(run.itemState ? ClampedText::Run{QString::fromStdString(run.text), bold, TextRole::error}
                                     : ClampedText::Run{QString::fromStdString(run.text), base, std::nullopt});
    return runs;
}

QLabel* heading(const QString& text, QWidget* parent, const char* objectName)
{
    auto* label = plainLabel(text, parent);
    label->setObjectName(objectName);
    label->setFont(themeFont(TextStyle::title, parent->font()));
    return label;
}

} // namespace

// The package goes in as the one being edited, with no copy source. Nobody keeps the pointer, as
// the dialog deletes itself. When over is null the dialog has no parent and takes its height from
// the screen instead of a window.
void openPackageEditor(const shell::ui::ScreenContext& context, QWidget* over, const std::optional<db::Package>& package)
{
    auto* dialog = new PackageEditorDialog(context, package, std::nullopt, over ? over->window() : nullptr);
    dialog->open();
}

// The package goes in as the copy source and the edited package stays empty. That is what makes it
// a new one to the rest of the dialog: no Remove button, and the focus in the name field.
void openPackageCopy(const shell::ui::ScreenContext& context, QWidget* over, const db::Package& package)
{
    auto* dialog = new PackageEditorDialog(context, std::nullopt, package, over ? over->window() : nullptr);
    dialog->open();
}

// The state is started from the member package_, not from the parameter, which has been moved from
// by then. This relies on package_ being declared before state_ in the class, because members are
// initialised in the order of declaration.
PackageEditorDialog::PackageEditorDialog(const shell::ui::ScreenContext& context, std::optional<db::Package> package,
                                         std::optional<db::Package> copyOf, QWidget* parent)
    : QDialog(parent), context_(context), package_(std::move(package)),
      state_(startPackageEditor(package_, copyOf))
{
    setObjectName("packageEditor");
    // Closing destroys the dialog, so a callback that can arrive later must not hold a bare this:
    // the pickers and questions go through a QPointer, the database writes through whileAlive.
    setAttribute(Qt::WA_DeleteOnClose);
    const QString title = QString::fromStdString(state_.title());
    setWindowTitle(title);
    // Fixed before the title is laid out, so that a long name wraps the title instead of cutting it.
    setFixedWidth(kEditorWidth + space::lg + 2 * space::xl);
    auto* outer = dialogColumn(this, title, 0);
    outer->addSpacing(space::md);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("editorScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setObjectName("editorBody");
    body->setFixedWidth(kEditorWidth);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, space::sm, 0);
    col->setSpacing(space::md);
    scroll->setWidget(body);
    // The body keeps its fixed width and horizontal scrolling is off, so the extra space::lg
    // leaves room for the vertical scroll bar beside the form.
    scroll->setFixedWidth(kEditorWidth + space::lg);
    outer->addWidget(scroll, 1);

    // 1. Name.
    name_ = new QLineEdit(body);
    name_->setObjectName("packageName");
    name_->setPlaceholderText(QStringLiteral("e.g. Basic"));
    name_->setAccessibleName(QStringLiteral("Name"));
    name_->setMinimumHeight(kControlHeight);
    name_->setText(QString::fromStdString(state_.nameField));
    // textEdited fires for the person's typing and not for setText, so filling a field from the
    // state does not write back into it. The other line edits that use this signal rely on the
    // same.
    connect(name_, &QLineEdit::textEdited, this, guarded([this](const QString& t) { state_.nameField = t.toStdString(); }));
    addCaptionedField(col, QStringLiteral("Name"), name_, body);

    // 2. Price and days.
    {
        auto* row = new QHBoxLayout;
        row->setSpacing(space::md);
        price_ = new AmountField(state_.priceField, body);
        price_->setObjectName("packagePrice");
        price_->setAccessibleName(QStringLiteral("Price"));
        price_->setMinimumHeight(kControlHeight);
        connect(price_, &QLineEdit::textEdited, this,
                guarded([this](const QString& t) { state_.priceField = t.toStdString(); }));
        days_ = countField(QStringLiteral("days"), QStringLiteral("Lasts"), "packageDays", body);
        days_->setText(QString::fromStdString(state_.daysField));
        connect(days_, &QLineEdit::textEdited, this, guarded([this](const QString& t) { state_.daysField = t.toStdString(); }));
        auto* left = new QVBoxLayout;
        addCaptionedField(left, QStringLiteral("Price"), price_, body);
        auto* right = new QVBoxLayout;
        addCaptionedField(right, QStringLiteral("Lasts"), days_, body);
        row->addLayout(left, 1);
        row->addLayout(right, 1);
        col->addLayout(row);
    }

    // 3. The way it covers.
    col->addSpacing(space::xs);
    col->addWidget(heading(QStringLiteral("What it covers"), body, "coversHeading"));
    {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        listed_ = new SegmentButton(QStringLiteral("Only these items"), "checklist", SegmentButton::Place::first, body);
        listed_->setObjectName("onlyTheseItems");
        any_ = new SegmentButton(QStringLiteral("Any item, except\u2026"), "all_inclusive", SegmentButton::Place::last, body);
        any_->setObjectName("anyItemExcept");
        row->addWidget(listed_, 1);
        row->addWidget(any_, 1);
        col->addLayout(row);
        // A click changes just the flag. The pieces, the left-out items and the listed groups all
        // stay in the state, so switching to the other way and back brings the earlier entries
        // back.
        connect(listed_, &QAbstractButton::clicked, this, guarded([this] {
                    state_.anyItem = false;
                    showWay();
                }));
        connect(any_, &QAbstractButton::clicked, this, guarded([this] {
                    state_.anyItem = true;
                    showWay();
                }));
    }

    // 4, 5. The summary and the small line.
    summary_ = addSummaryBox(col, body, "card_membership");
    coverageNote_ = smallNote(QString(), body, "coverageNote");
    col->addWidget(coverageNote_);

    // 6. Any item, except.
    anyPart_ = new QWidget(body);
    anyPart_->setObjectName("anyItemPart");
    {
        auto* anyCol = new QVBoxLayout(anyPart_);
        anyCol->setContentsMargins(0, 0, 0, 0);
        anyCol->setSpacing(space::md);
        pieces_ = countField(QStringLiteral("pieces"), QStringLiteral("How many pieces"), "packagePieces", anyPart_);
        pieces_->setText(QString::fromStdString(state_.piecesField));
        // Unlike the price and the days, each edit here redraws the summary at once.
        connect(pieces_, &QLineEdit::textEdited, this, guarded([this](const QString& t) {
                    state_.piecesField = t.toStdString();
                    showSummary();
                }));
        addCaptionedField(anyCol, QStringLiteral("How many pieces"), pieces_, anyPart_);
        auto* leaveOutLabel = fieldCaption(QStringLiteral("Leave out"), anyPart_, "leaveOutCaption");
        anyCol->addWidget(leaveOutLabel);
        leaveOutColumn_ = new QVBoxLayout;
        leaveOutColumn_->setContentsMargins(0, 0, 0, 0);
        leaveOutColumn_->setSpacing(space::sm);
        anyCol->addLayout(leaveOutColumn_);
    }
    col->addWidget(anyPart_);

    // 7. Only these items.
    listedPart_ = new QWidget(body);
    listedPart_->setObjectName("listedItemsPart");
    {
        auto* listedCol = new QVBoxLayout(listedPart_);
        listedCol->setContentsMargins(0, 0, 0, 0);
        listedCol->setSpacing(space::xs);
        groupsColumn_ = new QVBoxLayout;
        groupsColumn_->setContentsMargins(0, 0, 0, 0);
        listedCol->addLayout(groupsColumn_);
        auto* add = textButton(QStringLiteral("Add items"), QStringLiteral("addItemsButton"), listedPart_);
        add->setIcon(icon("add", ThemeRole::primary));
        auto* addRow = new QHBoxLayout;
        addRow->addWidget(add);
        addRow->addStretch(1);
        listedCol->addLayout(addRow);
        connect(add, &QPushButton::clicked, this, guarded([this] { editGroup(std::nullopt); }));
        addItems_ = add;
    }
    col->addWidget(listedPart_);

    // 8. Pickups and deliveries.
    {
        auto* row = new QHBoxLayout;
        row->setSpacing(space::md);
        pickups_ = countField(QString(), QStringLiteral("Pickups"), "packagePickups", body);
        pickups_->setText(QString::fromStdString(state_.pickupsField));
        connect(pickups_, &QLineEdit::textEdited, this,
                guarded([this](const QString& t) { state_.pickupsField = t.toStdString(); }));
        deliveries_ = countField(QString(), QStringLiteral("Deliveries"), "packageDeliveries", body);
        deliveries_->setText(QString::fromStdString(state_.deliveriesField));
        connect(deliveries_, &QLineEdit::textEdited, this,
                guarded([this](const QString& t) { state_.deliveriesField = t.toStdString(); }));
        auto* left = new QVBoxLayout;
        addCaptionedField(left, QStringLiteral("Pickups"), pickups_, body);
        auto* right = new QVBoxLayout;
        addCaptionedField(right, QStringLiteral("Deliveries"), deliveries_, body);
        row->addLayout(left, 1);
        row->addLayout(right, 1);
        col->addLayout(row);
    }

    // 9. Services.
    col->addSpacing(space::xs);
    col->addWidget(heading(QStringLiteral("Services covered"), body, "servicesHeading"));
    servicesLine_ = plainText(std::string(), TextStyle::body, body, true);
    servicesLine_->setObjectName("servicesLine");
    col->addWidget(servicesLine_);
    servicesColumn_ = new QVBoxLayout;
    servicesColumn_->setContentsMargins(0, 0, 0, 0);
    col->addLayout(servicesColumn_);

    // 10. Note.
    note_ = new QPlainTextEdit(body);
    note_->setObjectName("packageNote");
    note_->setPlaceholderText(QStringLiteral("e.g. Duvets not included"));
    note_->setAccessibleName(QStringLiteral("Note (optional)"));
    // Tab moves on to the next field instead of typing a tab character, which the order set in
    // orderTabs() needs to get past the note.
    note_->setTabChangesFocus(true);
    note_->setPlainText(QString::fromStdString(state_.noteField));
    // Room for two lines of text plus the padding; a longer note scrolls inside the field.
    note_->setFixedHeight(note_->fontMetrics().lineSpacing() * 2 + 2 * space::md);
    // This signal also fires for setPlainText, unlike textEdited, so it is connected after the
    // field is filled. It carries no text, which is why the handler reads the field.
    connect(note_, &QPlainTextEdit::textChanged, this,
            guarded([this] { state_.noteField = note_->toPlainText().toStdString(); }));
    addCaptionedField(col, QStringLiteral("Note (optional)"), note_, body);

    // 11. For sale.
    forSale_ = new SwitchRow("forSale", "Staff can sell this package",
                             std::string("Turn off to stop selling it, e.g. an old offer. Customers who already bought "
                                         "it can still use what they have left."),
                             body);
    forSale_->setOn(state_.forSale);
    connect(forSale_->toggle(), &QAbstractButton::clicked, this, guarded([this](bool on) { state_.forSale = on; }));
    col->addWidget(forSale_);

    // 12. The error.
    error_ = errorLine("packageError", body);
    col->addWidget(error_);

    auto buttons = addDialogButtons(this, outer, space::lg);
    // Just an existing package can be removed. The button goes in first with a stretch behind it,
    // which keeps it at the left, away from Cancel and Save. For a new package or a copy remove_
    // stays null.
    if (package_) {
        auto* remove = textButton(QStringLiteral("Remove"), QStringLiteral("removeButton"), this);
        setTextRole(remove, TextRole::error);
        buttons.row->insertWidget(0, remove);
        buttons.row->insertStretch(1, 1);
        connect(remove, &QPushButton::clicked, this, guarded([this] { askRemove(); }));
        remove_ = remove;
    }
    save_ = addMainButton(buttons, QStringLiteral("Save"), "saveButton");
    cancel_ = buttons.cancel;
    connect(save_, &QPushButton::clicked, this, guarded([this] { save(); }));

    // The form as tall as the window allows; beyond that it scrolls.
    const QWidget* window = parent ? parent->window() : nullptr;
    // The form may take the room less 200, but not less than 240, and asks for at least 560 where
    // that fits. A window 900 high gives a minimum of 560 and a maximum of 700; one 600 high gives
    // 400 for both; one 400 high gives 240 for both. With neither window nor screen, 800 is
    // assumed.
    const int room = window ? window->height() : (screen() ? screen()->availableGeometry().height() : 800);
    scroll->setMaximumHeight(std::max(240, room - 200));
    scroll->setMinimumHeight(std::min(560, std::max(240, room - 200)));

    // Made once all the widgets exist, since its callback draws into them, and before the first
    // rebuild(), since lists() watches through it. showWay() is called separately because the
    // choice of way does not depend on the price lists.
    scheduler_ = new state::RebuildScheduler(this, context_.container, [this] { shell::runScreenGuarded([this] { rebuild(); }); });
    rebuild();
    showWay();
    if (!package_)
        name_->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

// Redraws what depends on the watched lists. The name, price, days, pieces, pickups, deliveries
// and note are not touched, so a sync that arrives while someone types does not disturb the text.
void PackageEditorDialog::rebuild()
{
    showLeaveOut();
    showGroups();
    showServices();
    showSummary();
}

// Sets both segments from the one flag each time, so exactly one is on whatever was clicked, and
// shows just the part of the form that belongs to it. The summary is redrawn last, as the way it
// covers has changed.
void PackageEditorDialog::showWay()
{
    listed_->setSelected(!state_.anyItem);
    any_->setSelected(state_.anyItem);
    listed_->setChecked(!state_.anyItem);
    any_->setChecked(state_.anyItem);
    anyPart_->setVisible(state_.anyItem);
    listedPart_->setVisible(!state_.anyItem);
    coverageNote_->setText(state_.anyItem
                               ? QStringLiteral("What you leave out, and items priced by weight, are charged as normal.")
                               : QStringLiteral("Items not listed are charged as normal."));
    showSummary();
}

// The orderable items may have no value yet and then count as an empty list; the watch brings a
// rebuild when they arrive.
PackageEditorLists PackageEditorDialog::lists()
{
    // Watched, so that a change of the items or their states (from sync, say) shows at once.
    return {scheduler_->watch(pricing::garmentTypeNamesProvider), scheduler_->watch(pricing::garmentTypeStatusProvider),
            loadedOr(scheduler_->watch(pricing::orderableGarmentTypesProvider))};
}

void PackageEditorDialog::showSummary()
{
    summary_->setText(QString::fromStdString(editorCoverageSummary(state_, lists())));
}

// Draws the Leave out part anew from the current items. The search field is kept from one pass to
// the next so that typing in it can go on, while the chips are replaced as a whole.
void PackageEditorDialog::showLeaveOut()
{
    const PackageEditorLists now = lists();
    const auto items = leaveOutChoices(state_, now);

    QWidget* focused = QApplication::focusWidget();
    // Noted before the field can be deleted below. The focus goes back to it at the end of that
    // step if the field is still there.
    const bool searchHadFocus = leaveOutSearch_ && focused == leaveOutSearch_;
    if (showsLeaveOutSearch(state_, now)) {
        if (!leaveOutSearch_) {
            leaveOutSearch_ = findItemField(anyPart_);
            // Filled before the signal is connected, so that putting the text back does not run
            // the filter while the new chips are still to be made.
            leaveOutSearch_->setText(QString::fromStdString(state_.searchField));
            leaveOutColumn_->insertWidget(0, leaveOutSearch_);
            connect(leaveOutSearch_, &QLineEdit::textChanged, this, guarded([this](const QString& t) {
                        state_.searchField = t.toStdString();
                        showLeaveOutFilter();
                    }));
        }
    } else if (leaveOutSearch_) {
        // Fewer items than make a search worth it: the list shows whole again.
        delete leaveOutSearch_;
        leaveOutSearch_ = nullptr;
        // Without this the text of a field that is gone would go on hiding chips, because
        // showLeaveOutFilter() reads it from the state.
        state_.searchField.clear();
    }
    if (searchHadFocus && leaveOutSearch_)
        leaveOutSearch_->setFocus(Qt::OtherFocusReason);

    if (leaveOutChips_) {
        leaveOutColumn_->removeWidget(leaveOutChips_);
        leaveOutChips_->hide();
        leaveOutChips_->deleteLater();
    }
    // The map holds bare pointers to the chips just given up for deletion, so it has to be emptied
    // before the filter looks anything up in it.
    leaveOut_.clear();
    leaveOutChips_ = chipArea("leaveOutChips", anyPart_);
    for (const auto& item : items) {
        Chip* chip = addChip(leaveOutChips_, QString::fromStdString(item.name), "leaveOutChip");
        chip->setProperty("itemId", QString::fromStdString(item.id));
        leaveOut_[item.id] = chip;
        // The id is captured by value because the list of items ends with this method. The click
        // updates the chips in place and does not remake them, so the clicked one stays where it
        // is.
        connect(chip, &QAbstractButton::clicked, this, guarded([this, id = item.id] {
                    toggleId(state_.leftOut, id);
                    showLeaveOutFilter();
                    showSummary();
                }));
    }
    leaveOutColumn_->addWidget(leaveOutChips_);
    showLeaveOutFilter();
    orderTabs();
}

// Brings each chip's tick, icon and visibility in line with the state, without making or deleting
// any. It runs after every toggle and every change of the search text.
void PackageEditorDialog::showLeaveOutFilter()
{
    for (const auto& choice : leaveOutChoices(state_, lists())) {
        const auto chip = leaveOut_.find(choice.id);
        // The lists are read again here and can be newer than the chips. An item that has no chip
        // yet is passed over until the next rebuild draws it.
        if (chip == leaveOut_.end())
            continue;
        chip->second->setChecked(choice.leftOut);
        chip->second->setIcon(choice.leftOut ? icon("block", ThemeRole::onSecondaryContainer) : QIcon());
        chip->second->setVisible(chipMatchesSearch(choice.name, choice.leftOut, state_.searchField));
    }
}

// Each row remembers its position in state_.allowances, so every change to that list must be
// followed by this method. With three groups, removing the first moves the second to position 0; a
// row left from before would still say 1 and open what used to be the third.
void PackageEditorDialog::showGroups()
{
    const PackageEditorLists now = lists();
    if (groups_) {
        groupsColumn_->removeWidget(groups_);
        groups_->hide();
        // The click on a row's Remove button leads here, so the button may still be inside its own
        // signal. Deleting it at once would pull it away under Qt; it is hidden now and deleted
        // when control is back in the event loop.
        groups_->deleteLater();
    }
    groups_ = new QWidget(listedPart_);
    groups_->setObjectName("groupRows");
    auto* rows = new QVBoxLayout(groups_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (std::size_t i = 0; i < state_.allowances.size(); ++i) {
        auto* row = new GroupRow(groupRuns(state_.allowances[i], now, font()), groups_);
        row->setProperty("groupIndex", static_cast<int>(i));
        rows->addWidget(row);
        connect(row, &QAbstractButton::clicked, this, guarded([this, i] { editGroup(i); }));
        connect(row->removeButton(), &QToolButton::clicked, this, guarded([this, i] {
                    removeGroup(state_, i);
                    showGroups();
                    showSummary();
                }));
    }
    groupsColumn_->addWidget(groups_);
    orderTabs();
}

// No ticked service means that all are covered. Ticking the first one limits the package to it,
// and unticking the last one goes back to all, so the line above the chips is set together with
// them.
void PackageEditorDialog::showServices()
{
    const auto& services = loadedOr(scheduler_->watch(pricing::servicesProvider));
    servicesLine_->setText(state_.services.empty() ? QStringLiteral("All services (tick some to limit it).")
                                                   : QStringLiteral("Only the ticked services."));
    if (serviceChips_) {
        servicesColumn_->removeWidget(serviceChips_);
        serviceChips_->hide();
        // Put off for the same reason as with the group rows: a chip's own click redraws this
        // section.
        serviceChips_->deleteLater();
    }
    serviceChips_ = chipArea("serviceChips", servicesLine_->parentWidget());
    for (const db::Service& service : services) {
        Chip* chip = addChip(serviceChips_, QString::fromStdString(service.name), "serviceChip");
        chip->setProperty("serviceId", QString::fromStdString(service.id));
        chip->setChecked(std::find(state_.services.begin(), state_.services.end(), service.id) != state_.services.end());
        connect(chip, &QAbstractButton::clicked, this, guarded([this, id = service.id] {
                    toggleId(state_.services, id);
                    showServices();
                }));
    }
    servicesColumn_->addWidget(serviceChips_);
    orderTabs();
}

// Qt puts a newly made widget at the end of the tab chain, so the order is laid again after each
// redraw of a part. During the first rebuild() the groups and the service chips are still null in
// the earlier calls; the last call, from showServices(), has them all. The search field and Remove
// can be null at any time.
void PackageEditorDialog::orderTabs()
{
    // The form's order from top to bottom, the parts drawn anew included, then the buttons.
    std::vector<QWidget*> order{name_, price_, days_, listed_, any_, pieces_, leaveOutSearch_};
    for (QWidget* part : {leaveOutChips_, groups_})
        for (QWidget* stop : tabStops(part))
            order.push_back(stop);
    order.insert(order.end(), {addItems_, pickups_, deliveries_});
    for (QWidget* stop : tabStops(serviceChips_))
        order.push_back(stop);
    order.insert(order.end(), {note_, forSale_->toggle(), remove_, cancel_, save_});
    chainTabOrder(order);
}

// With an index the picker changes that group, without one it adds. The answer can come after this
// method has returned, hence the QPointer; no answer leaves the groups as they were. The state is
// changed first, as both redraws read from it.
void PackageEditorDialog::editGroup(std::optional<std::size_t> index)
{
    QPointer<PackageEditorDialog> self(this);
    pickPackageItems(context_, this, state_.allowances, index, [self, index](std::optional<PackageContents> groups) {
        if (!self || !groups)
            return;
        applyPickedGroups(self->state_, index, *groups);
        self->showGroups();
        self->showSummary();
    });
}

void PackageEditorDialog::save()
{
    // Read once: what Save decides on is the price list as it stands at the press.
    const PackageEditorLists now{context_.container.read(pricing::garmentTypeNamesProvider),
                                 context_.container.read(pricing::garmentTypeStatusProvider),
                                 loadedOr(context_.container.read(pricing::orderableGarmentTypesProvider))};
    // None while the last press is being written (a double click stores one package) or when a
    // check refused, whose message is then the state's error.
    const std::optional<PackageSaveRequest> request = pressSave(state_, now);
    // Comes before the check for a request, so that a message left by an earlier press is replaced
    // also when this press goes through.
    showError(error_, QString::fromStdString(state_.error.value_or(std::string())));
    if (!request)
        return;
    // Read here and copied into the job, so the work on the database does not reach into the
    // container or the dialog.
    const auto actor = context_.container.read(shell::currentUserProvider)->state();
    auto database = context_.container.read(db::databaseProvider);
    // The job returns the refusal, empty when the package was stored. The application object as
    // context brings the answer back to the main thread, where widgets may be touched, and
    // whileAlive ties it to this dialog.
    database
        ->run([request = *request, actor](sql::Connection& c) {
            return savePackage(c, actor, request.packageId, request.definition).refusal;
        })
        .then(QCoreApplication::instance(), whileAlive(this, [this](QFuture<std::optional<std::string>> done) {
                  shell::runGuarded([&] { writeEnded(done); });
              }));
}

// Asks first; just a clear yes goes on to remove(). A dismissed question arrives as no answer or
// false, and both end here. Nothing is asked while a write is on its way.
void PackageEditorDialog::askRemove()
{
    if (state_.writing || !package_)
        return;
    const QString title = QString::fromStdString("Remove " + package_->name + "?");
    QPointer<PackageEditorDialog> self(this);
    auto [dialog, answer] = newAnswerDialog<bool>(this, "removePackageQuestion", title, [self](std::optional<bool> yes) {
        if (self && yes && *yes)
            self->remove();
    });
    dialog->setFixedWidth(400);
    auto* col = dialogColumn(dialog, title, 0);
    col->addSpacing(space::md);
    auto* text = plainText("Customers who bought it keep what is left of theirs.", TextStyle::body, dialog);
    text->setObjectName("removePackageText");
    col->addWidget(text);
    auto buttons = addDialogButtons(dialog, col, space::lg);
    auto* yes = addMainButton(buttons, QStringLiteral("Remove"), "confirmRemoveButton");
    // The answer is set before accept(), which ends the question. The names are captured with
    // initialisers because C++17 does not let a lambda capture structured bindings directly.
    connect(yes, &QPushButton::clicked, dialog, [dialog = dialog, answer = answer] {
        *answer = true;
        dialog->accept();
    });
    yes->setFocus(Qt::OtherFocusReason);
    dialog->open();
}

// The state is asked again through pressRemove(), since the question was open in the meantime and
// what held when it was asked may not hold now.
void PackageEditorDialog::remove()
{
    if (!package_ || !pressRemove(state_))
        return;
    const auto actor = context_.container.read(shell::currentUserProvider)->state();
    auto database = context_.container.read(db::databaseProvider);
    // A copy, because package_ belongs to the dialog and the job must not depend on it.
    const std::string id = package_->id;
    database->run([id, actor](sql::Connection& c) { return removePackage(c, actor, id); })
        .then(QCoreApplication::instance(), whileAlive(this, [this](QFuture<std::optional<std::string>> done) {
                  shell::runGuarded([&] { writeEnded(done); });
              }));
}

// The common end of Save and Remove. An empty result closes the dialog, while a refusal or an
// exception leaves it open with the message shown and the entries kept.
void PackageEditorDialog::writeEnded(const QFuture<std::optional<std::string>>& done)
{
    std::optional<std::string> refusal;
    try {
        // result() throws again whatever the job threw, so a database error is caught here and
        // turned into a refusal. An exception saying "disk full" becomes "Could not save the
        // package: disk full".
        refusal = done.result();
    } catch (const std::exception& failed) {
        // Not the person's doing: the problem log keeps it for whoever looks into it, and the
        // dialog says it was not saved.
        shell::reportPlatformError(std::current_exception(), std::nullopt);
        refusal = std::string("Could not save the package: ") + failed.what();
    }
    // The state has to learn the outcome first: the message shown below is taken from it, not from
    // the local refusal.
    writeFinished(state_, refusal);
    if (!refusal) {
        accept();
        return;
    }
    showError(error_, QString::fromStdString(state_.error.value_or(std::string())));
}

// Qt sends Escape and the window's close button through this method as well, so one check covers
// them. A finished write closes through accept() and is not held back by it.
void PackageEditorDialog::reject()
{
    // A write on its way will be stored, so Cancel, Escape and the window's close wait for it.
    if (state_.writing)
        return;
    QDialog::reject();
}

} // namespace vp::customers::ui

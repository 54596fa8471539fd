/*
 * Builds the shop settings page and keeps two kinds of settings apart. Text fields, opening hours,
 * tips and auto-lock wait for the save button: form() joins the typed text with form_, and
 * saveSettings writes that snapshot in one job. The signature and reminder switches and the paper
 * choice are written at once through storeNow. refresh runs at the end of the constructor and
 * again when the scheduler calls it. It fills the form a single time, so unsaved edits outlast
 * later changes, while the two switches, the logo and the receipt printer follow the stored values
 * on each run.
 */
#include "shell/ui/shop_settings_screen.h"

#include "platform/while_alive.h"
#include "shell/ui/signed_in_write.h"

#include "shell/ui/order_types_section.h"
#include "shell/ui/printer_picker.h"
#include "shell/ui/shop_logo_row.h"

#include "database/database_providers.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/permissions.h"
#include "shell/printer_settings.h"
#include "shell/shop_logo.h"
#include "shell/settings_providers.h"
#include "shell/ui/country_currency_section.h"
#include "kit/filled_button.h"
#include "kit/metrics.h"
#include "kit/navigator.h"
#include "kit/page_title_bar.h"
#include "kit/plain_text.h"
#include "kit/scroll_column.h"
#include "kit/section_card.h"
#include "kit/segment_button.h"
#include "kit/snack_bar.h"
#include "kit/switch.h"
#include "kit/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace vp::shell::ui {

using namespace kit;

namespace {

// Shared by the scrolled column and the save button, so both stop growing at the same width.
constexpr int kPageMaxWidth = 640;

// A column without margins, for the child of a SectionCard.
QWidget* cardBody(QVBoxLayout** column, int spacing = 12)
{
    // Made without a parent, because the caller passes the body to a SectionCard as its child. The
    // layout goes back through `column`, so it can be filled before the card exists.
    auto* body = new QWidget;
    *column = new QVBoxLayout(body);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(spacing);
    return body;
}

// The hints guide an on-screen keyboard; QLineEdit does not check typed or pasted text against
// them.
Qt::InputMethodHints hintsFor(InputKind kind)
{
    switch (kind) {
    case InputKind::phone:
        return Qt::ImhDialableCharactersOnly;
    case InputKind::email:
        return Qt::ImhEmailCharactersOnly;
    case InputKind::url:
        return Qt::ImhUrlCharactersOnly;
    // Both kinds are listed instead of using a default label, so a compiler that checks enum
    // switches can point out a kind added later.
    case InputKind::streetAddress:
    case InputKind::text:
        break;
    }
    return Qt::ImhNone;
}

// A text editor that grows with its text from two to four lines, then scrolls.
class GrowingTextEdit : public QPlainTextEdit {
public:
    explicit GrowingTextEdit(QWidget* parent) : QPlainTextEdit(parent)
    {
        // Tab moves on to the next field, as in the single-line fields, instead of typing a tab
        // character.
        setTabChangesFocus(true);
        // The height is fixed because fitLines sets it; the layout decides the width alone.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { fitLines(); });
        // Sets the starting height, since the signal connected above reports later changes only.
        fitLines();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QPlainTextEdit::resizeEvent(event);
        // A new width wraps the text differently, so the number of lines may change without any
        // typing.
        fitLines();
    }

private:
    void fitLines()
    {
        // The plain-text layout measures its height in lines, wrapped lines included.
        const int lines = std::clamp(static_cast<int>(document()->documentLayout()->documentSize().height()), 2, 4);
        // What surrounds the text: the widget's margins plus the document's own margin at top and
        // bottom.
        const int frame = contentsMargins().top() + contentsMargins().bottom() +
                          static_cast<int>(2 * document()->documentMargin());
        // With a line spacing of 16 and a frame of 10, an empty field still gets two lines, 2 × 16
        // + 10 + 2 = 44 px, and six lines of text are held at four, 76 px.
        const int height = lines * fontMetrics().lineSpacing() + frame + 2;
        // Setting the height causes another resizeEvent, which calls this method again; the
        // comparison ends that round once the height fits.
        if (height != this->height())
            setFixedHeight(height);
    }
};

QPlainTextEdit* multiLineField(const QString& name, const QString& placeholder, QWidget* parent)
{
    auto* e = new GrowingTextEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(placeholder);
    return e;
}

QComboBox* dropDown(const QString& name, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setMinimumHeight(kControlHeight);
    box->setMinimumWidth(150);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return box;
}

// Finds the item by its stored number, not its label. A number that is not among the items gives
// index -1, which leaves the box with nothing selected. Signals are blocked so that showing a
// value does not look like a change.
void selectValue(QComboBox* box, int value)
{
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(box->findData(value));
}

} // namespace

// --- page frame and drop-downs

QVBoxLayout* buildSettingsPage(QWidget* page, const QString& title, QWidget* bottomBar)
{
    // Stacks the title bar, the scrolled column and the optional bottom bar. The returned layout
    // sits on the column widget, so a caller gets the parent for its cards from parentWidget().
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    addPageTitleBar(page, outer, title);

    const auto [scroll, column] =
        addCentredScrollColumn(outer, kPageMaxWidth, QMargins(space::lg, space::sm, space::lg, space::xl));
    scroll->setObjectName("pageScroll");
    column->setObjectName("pageBody");

    // Added beside the scroll area and not inside it, so the bar stays in view while the content
    // scrolls. The caller may create it without a parent; it gets the page here.
    if (bottomBar) {
        bottomBar->setParent(page);
        outer->addWidget(bottomBar);
    }

    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(space::lg);
    return col;
}

// Returns the whole row; a caller that needs the box looks it up among the row's children.
QWidget* hourDropdown(const std::string& label, int selectedHour, std::function<void(int)> setter, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(space::lg);
    auto* text = plainText(label, TextStyle::body, row);
    line->addWidget(text, 1);
    auto* box = dropDown(QString(), row);
    box->setAccessibleName(QString::fromStdString(label));
    for (int hour : openingHourChoices())
        box->addItem(QString::fromStdString(hourLabel(hour)), hour);
    // Comes after the items are added, because the hour is looked up among them.
    selectHour(box, selectedHour);
    text->setBuddy(box);
    // activated: only a person's choice reaches the setter.
    QObject::connect(box, &QComboBox::activated, row, guarded([box, setter](int index) {
                         // An empty setter is allowed; the choice then changes the box and nothing
                         // else.
                         if (index >= 0 && setter)
                             setter(box->itemData(index).toInt());
                     }));
    line->addWidget(box);
    return row;
}

void selectHour(QComboBox* box, int hour)
{
    selectValue(box, hour);
}

// --- ShopSettingsScreen

ShopSettingsScreen::ShopSettingsScreen(state::Container& container, const ScreenRegistry& screens, QWidget* parent)
    : QWidget(parent), container_(container), screens_(screens)
{
    setObjectName("shopSettingsScreen");

    // No parent yet: buildSettingsPage gives the bar its place under the scroll area.
    auto* bottom = new QWidget;
    bottom->setObjectName("saveBar");
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(space::lg, space::sm, space::lg, space::md);
    bottomRow->addStretch();
    save_ = new QPushButton("Save settings", bottom);
    save_->setObjectName("saveSettingsButton");
    save_->setMaximumWidth(kPageMaxWidth);
    dangerButtonStyle(std::nullopt, QSize(kFullWidth, 48)).applyTo(*save_);
    connect(save_, &QPushButton::clicked, this, guarded([this] { saveSettings(); }));
    // The stretch factor of 100 gives the button the row's width first, as the stretches on both
    // sides have 0. Room beyond its maximum width goes to those two, which centres it.
    bottomRow->addWidget(save_, 100);
    bottomRow->addStretch();

    QVBoxLayout* col = buildSettingsPage(this, "Shop settings", bottom);
    QWidget* body = col->parentWidget();

    // 1. Shop details, the logo above the fields.
    {
        QVBoxLayout* c = nullptr;
        QWidget* inner = cardBody(&c);
        logoRow_ = new ShopLogoRow(container_, inner);
        c->addWidget(logoRow_);
        // The index is the link between a field and its value: details_[i], fields[i] and
        // form_.details[i] belong together in fill and form too. details_ needs a slot for each
        // field listed here.
        const auto& fields = shopDetailFields();
        for (std::size_t i = 0; i < fields.size(); ++i)
            details_[i] = detailField(fields[i], c, inner);
        auto* card = new SectionCard("Shop details (printed on invoices and receipts)", inner, nullptr, body);
        card->setObjectName("shopDetailsCard");
        col->addWidget(card);
    }

    // 2. Invoices and receipts.
    {
        QVBoxLayout* c = nullptr;
        QWidget* inner = cardBody(&c);
        auto* bankLabel = plainText("Bank details for transfers (optional)", TextStyle::label, inner, true);
        c->addWidget(bankLabel);
        // Tight spacing keeps a label, its field and its note together; the larger gaps added
        // below separate the groups.
        c->setSpacing(space::xs);
        bankDetails_ = multiLineField("bankDetails", "e.g. Bank name 0000000000\nAccount name", inner);
        bankDetails_->setAccessibleName(bankLabel->text());
        c->addWidget(bankDetails_);
        auto* bankNote = plainText("Printed on invoices, and on receipts with a balance", TextStyle::small, inner, true);
        bankNote->setObjectName("bankDetailsNote");
        c->addWidget(bankNote);
        c->addSpacing(space::md);
        auto* messageLabel = plainText("Message on invoices", TextStyle::label, inner, true);
        c->addWidget(messageLabel);
        invoiceMessage_ = multiLineField("invoiceMessage", QString(), inner);
        invoiceMessage_->setAccessibleName(messageLabel->text());
        c->addWidget(invoiceMessage_);
        auto* messageNote = plainText("e.g. asking the customer to check the items and notes before you start",
                                      TextStyle::small, inner, true);
        messageNote->setObjectName("invoiceMessageNote");
        c->addWidget(messageNote);
        c->addSpacing(space::md);
        customerSignature_ = new SwitchRow("customerSignature", "Line for the customer to sign on receipts",
                                           std::nullopt, inner);
        // Listens to clicked, which a button sends when pressed but not on setChecked, so a state
        // set from code is not taken for a person's choice and stored again.
        connect(customerSignature_->toggle(), &QAbstractButton::clicked, this,
                guarded([this](bool on) { storeNow("customer_signature", boolText(on)); }));
        c->addWidget(customerSignature_);
        c->addSpacing(space::sm);
        auto* staffNote = plainText("Each staff member can add their signature in More \u2192 Staff. It prints on "
                                    "the invoices and receipts they give out.",
                                    TextStyle::small, inner, true);
        staffNote->setObjectName("staffSignatureNote");
        c->addWidget(staffNote);
        auto* card = new SectionCard("Invoices and receipts", inner, nullptr, body);
        card->setObjectName("invoicesCard");
        col->addWidget(card);
    }

    // 3. Reminders.
    {
        // The switch row is the card's child itself, so it needs no body around it and is made
        // without a parent.
        dueReminders_ = new SwitchRow("dueReminders", "Remind me about ready-by times",
                                      "An hour before orders are due if they aren't marked ready, when they become "
                                      "overdue, and each morning at opening time. Shows while Vostrapine is open. "
                                      "This device only.",
                                      nullptr);
        connect(dueReminders_->toggle(), &QAbstractButton::clicked, this,
                guarded([this](bool on) { storeNow("due_reminders", boolText(on)); }));
        auto* card = new SectionCard("Reminders", dueReminders_, nullptr, body);
        card->setObjectName("remindersCard");
        col->addWidget(card);
    }

    // 4. Opening hours.
    {
        QVBoxLayout* c = nullptr;
        QWidget* inner = cardBody(&c, 8);
        // The setters change form_ alone, so new hours reach the database with the save button.
        // Until the settings have been read, form_ holds its defaults and the box shows those.
        auto* opens = hourDropdown("Opens at", form_.openHour, [this](int h) { form_.openHour = h; }, inner);
        // The row holds a single combo box, so a search by type is enough. hourDropdown leaves it
        // unnamed, and each caller gives it a name of its own.
        openHour_ = opens->findChild<QComboBox*>();
        openHour_->setObjectName("openHourBox");
        c->addWidget(opens);
        auto* closes = hourDropdown("Closes at", form_.closeHour, [this](int h) { form_.closeHour = h; }, inner);
        closeHour_ = closes->findChild<QComboBox*>();
        closeHour_->setObjectName("closeHourBox");
        c->addWidget(closes);
        openSundays_ = new SwitchRow("openSundays", "Open on Sundays", std::nullopt, inner);
        openSundays_->setOn(form_.openSundays);
        connect(openSundays_->toggle(), &QAbstractButton::clicked, this,
                guarded([this](bool on) { form_.openSundays = on; }));
        c->addWidget(openSundays_);
        auto* card = new SectionCard("Opening hours (ready-by times fall inside these)", inner, nullptr, body);
        card->setObjectName("openingHoursCard");
        col->addWidget(card);
    }

    // 5. Country and currency.
    col->addWidget(new CountryCurrencySection(container_, body));

    // 6. Order types, between country and currency and the receipt paper.
    col->addWidget(new OrderTypesSection(container_, body));

    // 7. Receipt paper, with this computer's receipt printer and "Test print" under it.
    {
        QVBoxLayout* c = nullptr;
        QWidget* inner = cardBody(&c);
        auto* choices = new QWidget(inner);
        choices->setObjectName("paperChoice");
        auto* line = new QHBoxLayout(choices);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        paper_ = new QButtonGroup(this);
        paper_->setExclusive(true);
        const auto& all = paperChoices();
        for (std::size_t i = 0; i < all.size(); ++i) {
            auto* b = new SegmentButton(all[i].label, segmentPlace(i, all.size()), choices);
            b->setObjectName(QString("paper_") + all[i].name);
            // The button carries the name that gets stored, apart from the label people see; the
            // click handler and showPaper both read it back.
            b->setProperty("paperName", all[i].name);
            b->setCheckable(true);
            paper_->addButton(b);
            line->addWidget(b);
        }
        connect(paper_, &QButtonGroup::buttonClicked, this, guarded([this](QAbstractButton* b) {
                    const std::string name = b->property("paperName").toString().toStdString();
                    // form_ is set first because showTestPrint reads the paper from it. It also
                    // keeps the choice in the snapshot that a later save takes.
                    form_.paper = name;
                    showTestPrint();
                    storeNow("paper", name);
                }));
        c->addWidget(choices);
        // Uses the same key that refresh reads, so a printer chosen here also decides whether
        // "Test print" is shown.
        receiptPrinter_ = new PrinterPicker(container_, kReceiptPrinterKey, "Receipt printer", inner);
        c->addWidget(receiptPrinter_);
        testPrint_ = new QPushButton("Test print", inner);
        testPrint_->setObjectName("testPrintButton");
        testPrint_->setAutoDefault(false);
        FilledButtonStyle{std::nullopt, QSize(0, 40)}.applyTo(*testPrint_);
        connect(testPrint_, &QPushButton::clicked, this, guarded([this] { testPrint(); }));
        c->addWidget(testPrint_, 0, Qt::AlignLeft);
        auto* card = new SectionCard("Receipt paper", inner, nullptr, body);
        card->setObjectName("receiptPaperCard");
        col->addWidget(card);
    }

    // 8. Tips.
    {
        showTips_ = new SwitchRow("showTips", "Show a tip after login",
                                  "Short tips on the Counter screen, like reminders to back up", nullptr);
        showTips_->setOn(form_.showTips);
        // Unlike the signature and reminder switches, this one changes form_ and waits for the
        // save button.
        connect(showTips_->toggle(), &QAbstractButton::clicked, this, guarded([this](bool on) { form_.showTips = on; }));
        auto* card = new SectionCard("Tips", showTips_, nullptr, body);
        card->setObjectName("tipsCard");
        col->addWidget(card);
    }

    // 9. Security.
    {
        auto* inner = new QWidget;
        auto* line = new QHBoxLayout(inner);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(space::lg);
        auto* text = plainText("Lock the app when not used for", TextStyle::body, inner);
        line->addWidget(text, 1);
        autoLock_ = dropDown("autoLockBox", inner);
        autoLock_->setAccessibleName(text->text());
        // Each item carries its minutes as data; selectValue and the handler below work with that
        // number, so labels can be reworded freely.
        for (const auto& choice : autoLockChoices())
            autoLock_->addItem(choice.label, choice.minutes);
        text->setBuddy(autoLock_);
        selectValue(autoLock_, form_.autoLockMinutes);
        connect(autoLock_, &QComboBox::activated, this, guarded([this](int index) {
                    if (index >= 0)
                        form_.autoLockMinutes = autoLock_->itemData(index).toInt();
                }));
        line->addWidget(autoLock_);
        auto* card = new SectionCard("Security", inner, nullptr, body);
        card->setObjectName("securityCard");
        col->addWidget(card);
    }
    col->addStretch();

    // Marks the default paper right away, so one segment is chosen even while the settings are
    // still loading.
    showPaper();
    // Has to come after the controls and before the first refresh: refresh fills those controls
    // and reads the settings through the scheduler.
    scheduler_ = new state::RebuildScheduler(this, container_, [this] { runScreenGuarded([this] { refresh(); }); });
    refresh();
}

// Puts a label above a line edit, adds the pair to the column and returns the edit, whose text
// fill and form use. Object names come from the field's key, so they stay the same when a label is
// reworded.
QLineEdit* ShopSettingsScreen::detailField(const ShopDetailField& field, QVBoxLayout* column, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(space::xs);
    auto* label = plainText(field.label, TextStyle::label, box, true);
    label->setObjectName(QString("detail_%1Label").arg(field.key));
    stack->addWidget(label);
    auto* edit = new QLineEdit(box);
    edit->setObjectName(QString("detail_%1").arg(field.key));
    edit->setAccessibleName(QString::fromStdString(field.label));
    edit->setInputMethodHints(hintsFor(field.kind));
    edit->setMinimumHeight(kControlHeight);
    label->setBuddy(edit);
    stack->addWidget(edit);
    column->addWidget(box);
    return edit;
}

void ShopSettingsScreen::refresh()
{
    const auto& settings = scheduler_->watch(settingsProvider);
    // Without a value the page keeps what it shows, and filled_ stays false, so the first run that
    // has settings fills the form.
    if (!settings.hasValue())
        return;
    const db::SettingsMap& map = settings.value();
    // Filling again at a later change would overwrite what the person has typed but not saved.
    if (!filled_)
        fill(map);
    // These show the stored value at every change, from this device or another.
    customerSignature_->setOn(customerSignature(map));
    dueReminders_->setOn(dueReminders(map));
    const auto logo = map.find(kShopLogoKey);
    logoRow_->showLogo(logo == map.end() ? std::nullopt : std::optional<std::string>(logo->second));
    // No chosen printer becomes an empty id, which hides "Test print" and makes testPrint return
    // early.
    receiptPrinterId_ = chosenPrinter(map, kReceiptPrinterKey).value_or("");
    // Follows the line above because the button's visibility depends on the new printer id.
    showTestPrint();
}

void ShopSettingsScreen::fill(const db::SettingsMap& settings)
{
    // form_ is replaced first and the controls are then set from it, so both start from the same
    // values.
    form_ = shopSettingsForm(settings);
    for (std::size_t i = 0; i < details_.size(); ++i)
        details_[i]->setText(QString::fromStdString(form_.details[i]));
    bankDetails_->setPlainText(QString::fromStdString(form_.bankDetails));
    invoiceMessage_->setPlainText(QString::fromStdString(form_.invoiceMessage));
    selectHour(openHour_, form_.openHour);
    selectHour(closeHour_, form_.closeHour);
    openSundays_->setOn(form_.openSundays);
    showTips_->setOn(form_.showTips);
    selectValue(autoLock_, form_.autoLockMinutes);
    showPaper();
    // Set last: if something above throws, the next refresh fills the form again.
    filled_ = true;
}

void ShopSettingsScreen::showPaper()
{
    // A shop that has not chosen a paper sees the default one marked, while form_.paper stays
    // empty.
    const std::string shown = form_.paper.value_or(kDefaultPaperName);
    for (QAbstractButton* b : paper_->buttons()) {
        const QSignalBlocker quiet(b);
        // In an exclusive group Qt ignores unchecking the current button; it is checking the new
        // one that clears the old. The result is therefore the same whichever of the two the loop
        // reaches first.
        b->setChecked(b->property("paperName").toString().toStdString() == shown);
    }
    showTestPrint();
}

void ShopSettingsScreen::showTestPrint()
{
    if (!testPrint_)
        return;
    // Three things must hold: some part of the program contributes a test print, the paper is not
    // "a4", and a receipt printer is chosen. A paper not yet chosen counts as the default one.
    testPrint_->setVisible(!screens_.contributions<ShopSettingsTestPrint>().empty() &&
                           form_.paper.value_or(kDefaultPaperName) != "a4" && !receiptPrinterId_.empty());
}

void ShopSettingsScreen::testPrint()
{
    const auto& printers = screens_.contributions<ShopSettingsTestPrint>();
    // Repeats the printer and contribution checks made for showing the button, and ignores a call
    // while a test print is still running.
    if (testPrinting_ || receiptPrinterId_.empty() || printers.empty())
        return;
    testPrinting_ = true;
    testPrint_->setEnabled(false);
    // The first contribution is used when there are several. It gets the paper as stored in form_,
    // empty when none was chosen, so the default is not filled in here.
    printers.front()(this, container_, form_.paper, receiptPrinterId_).then(QCoreApplication::instance(), whileAlive(this, [this](bool) {
        testPrinting_ = false;
        testPrint_->setEnabled(true);
    }));
}

// The text fields do not write to form_ while someone types, so their text is read here, over a
// copy. The hours, switches, paper and auto-lock in form_ are already current.
ShopSettingsForm ShopSettingsScreen::form() const
{
    ShopSettingsForm f = form_;
    for (std::size_t i = 0; i < details_.size(); ++i)
        f.details[i] = details_[i]->text().toStdString();
    f.bankDetails = bankDetails_->toPlainText().toStdString();
    f.invoiceMessage = invoiceMessage_->toPlainText().toStdString();
    return f;
}

// Stores a single setting without waiting for the save button. Once the form has been filled, the
// refresh after a failure leaves typed text and other unsaved choices as they are.
void ShopSettingsScreen::storeNow(std::string key, std::string value)
{
    // On a failure the control goes back to what is stored.
    writeAsSignedInUser(
        this, container_,
        [key, value](sql::Connection& c, const std::optional<db::User>& actor) { storeShopSetting(c, actor, key, value); },
        [this] { refresh(); });
}

void ShopSettingsScreen::saveSettings()
{
    if (saving_)
        return;
    // Taken before the job starts, so typing during the write neither changes what is stored nor
    // is part of it.
    const ShopSettingsForm snapshot = form();
    // The user is read here and copied into the job along with the snapshot, so the worker reads
    // neither the container nor the widgets.
    const auto actor = container_.read(currentUserProvider)->state();
    saving_ = true;
    save_->setEnabled(false);
    auto db = container_.read(db::databaseProvider);
    db->run([snapshot, actor](sql::Connection& c) { saveShopSettings(c, actor, snapshot); })
        .then(QCoreApplication::instance(), whileAlive(this, [this](QFuture<void> done) {
            // Cleared before the result is looked at, so a failed save can be tried again.
            saving_ = false;
            save_->setEnabled(true);
            runGuarded([&] {
                try {
                    // Rethrows what the job threw. Without this call a failed write would go on to
                    // the success message.
                    done.waitForFinished();
                } catch (const PermissionError& e) {
                    showMessage(this, e.what());
                    // A refused save keeps the page open with its edits. Other errors skip the
                    // lines below as well, by leaving for runGuarded.
                    return;
                }
                showMessage(this, "Settings saved");
                // The person may have gone back or opened another page during the write; popping
                // without this check would close a different page.
                if (auto* nav = navigator(); nav && nav->current() == this)
                    nav->pop();
            });
        }));
}

} // namespace vp::shell::ui

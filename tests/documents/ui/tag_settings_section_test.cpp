/*
 * Drives the tag settings section through its widgets and checks both what it shows and which
 * settings it writes. The first fixture puts a bare section on the navigation stack, seeds the
 * store with put, acts on the controls and polls with pumpUntil, because the section and the store
 * meet through the event loop. recordWrites has to come after the seeding and before the first
 * action, or the list of writes would not match the actions. The second fixture fills a screen
 * registry and checks what the garment tags page and the More menu build from it.
 */
#include "documents/tag_settings.h"
#include "documents/ui/document_screens.h"
#include "documents/ui/tag_settings_section.h"
#include "shell/ui/garment_tags_screen.h"
#include "shell/ui/more_menu.h"
#include "shell/ui/printer_picker.h"
#include "shell/ui/shell_screens.h"
#include "kit/chip.h"
#include "kit/chip_wrap_row.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "shell/ui/settings_pages_support.h"
#include "support/dialog_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using documents::TagStyle;
using documents::ui::TagSettingsSection;
using test::pumpUntil;
using Writes = test::SettingWrites;

// The section on a page of its own, as the owner or another role meets it, with two printers
// to choose from.
class TagSettingsSectionTest : public test::SettingsPageStack {
protected:
    void SetUp() override
    {
        // Two printers give the picker three entries: the first stands for no printer chosen and
        // is current while nothing is stored. Tests wait for that count of 3 before they choose
        // from the box.
        fakes.printing.printers = {{"tsc-ttp", "TSC TTP-244 Pro"}, {"xp-80", "XP-80 receipts"}};
        fakes.install(app.container);
        showStack(1100);
    }
    TagSettingsSection* openSection()
    {
        auto* page = new QWidget;
        page->setObjectName("sectionPage");
        auto* section = new TagSettingsSection(app.container, page);
        // The page has no layout, so the section needs a size of its own. As a child of the page
        // it is deleted together with it.
        section->resize(680, 900);
        nav.push(page);
        return section;
    }
    void recordWrites() { test::recordSettingWrites(app); }
    Writes written() { return test::settingWrites(app); }
    QString message() { return kit::SnackBarHost::of(&nav)->currentText(); }
    // isVisibleTo asks whether the widget would show if the section did, so a hidden parent inside
    // the section counts as hidden while the state of the window does not matter. A null widget
    // counts as not shown.
    static bool shown(const QWidget* w, const TagSettingsSection* s) { return w && w->isVisibleTo(s); }
    static std::vector<QString> entries(const QComboBox* box)
    {
        std::vector<QString> out;
        for (int i = 0; i < box->count(); ++i)
            out.push_back(box->itemText(i));
        return out;
    }
    static void choose(QComboBox* box, const QString& text)
    {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
        // Setting the index from code does not emit activated, which Qt keeps for a choice made by
        // the user, so it is emitted by hand. When the text is missing, the assertion above leaves
        // just this helper: the test is marked failed but its caller goes on.
        emit box->activated(i);
    }
    static QAbstractButton* chip(TagSettingsSection* s, const char* key)
    {
        // The object name is the prefix plus the setting key, so "tag_logo" looks for
        // "tagFlag_tag_logo". The result is null when no button has that name.
        return s->findChild<QAbstractButton*>(QString("tagFlag_") + key);
    }
};

// One section stays open through all four styles, so each pass after the first also checks the
// change from the style before it, such as the size list going from two impact rolls to four
// labels.
TEST_F(TagSettingsSectionTest, EachStyleShowsItsOwnControls)
{
    signInAs("owner");
    const struct {
        const char* style;
        std::vector<QString> sizes; // none: the printed part is hidden
        QString size;
        bool codeBox, impactLine;
    } cases[] = {
        {"receipt", {"58 mm roll", "80 mm roll", "A4 sheet (cut out)"}, "80 mm roll", true, false},
        {"impact", {"76 mm roll", "58 mm roll"}, "76 mm roll", false, true},
        {"label",
         {"40 \u00d7 30 mm label", "50 \u00d7 30 mm label", "40 \u00d7 60 mm label / tape", "50 \u00d7 70 mm label / tape"},
         "50 \u00d7 30 mm label",
         true,
         false},
        {"handwritten", {}, {}, false, false},
    };
    auto* s = openSection();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        put("tag_style", c.style);
        // Making one side a std::string compares the texts; two plain character pointers would
        // compare addresses.
        ASSERT_TRUE(pumpUntil([&] { return s->styleButton(TagStyle::receipt)->isChecked() == (c.style == std::string("receipt")); }));
        for (TagStyle style : documents::allTagStyles()) {
            EXPECT_TRUE(shown(s->styleButton(style), s)) << "every style stays offered";
            EXPECT_EQ(s->styleButton(style)->isChecked(), documents::tagStyleName(style) == c.style);
        }
        // An empty size list marks the handwritten case. The rest of its row is filler, as the
        // loop moves on before reading the size, and the code box and impact line are hidden along
        // with the printed part.
        const bool printed = !c.sizes.empty();
        EXPECT_EQ(shown(s->handwritingNote(), s), !printed);
        EXPECT_EQ(shown(s->printedPart(), s), printed) << "handwritten: the choice and the note only";
        if (!printed)
            continue;
        EXPECT_EQ(entries(s->sizeBox()), c.sizes);
        EXPECT_EQ(s->sizeBox()->currentText(), c.size);
        EXPECT_EQ(shown(s->codeBox(), s), c.codeBox);
        EXPECT_EQ(shown(s->impactNote(), s), c.impactLine);
        EXPECT_TRUE(shown(s->chips(), s));
        EXPECT_TRUE(shown(s->printerPicker(), s));
        EXPECT_TRUE(shown(s->previewButton(), s));
        test::saveShot(s, std::string("tag_settings_section_") + c.style);
    }
    EXPECT_EQ(s->handwritingNote()->text().toStdString(),
              "Each order shows its tag codes (e.g. 0412-1 \u2026 0412-7) to write on your tags. Search or the packing "
              "check takes the code typed in.");
    // Handwritten was the last style, so the impact note, the code box and the chips are hidden by
    // now. Their texts can still be read, because hiding a widget does not empty it.
    EXPECT_EQ(s->impactNote()->text().toStdString(),
              "Impact printers print text only: codes would not scan. Staff type or tick the tag number.");
    EXPECT_EQ(entries(s->codeBox()),
              (std::vector<QString>{"QR code", "Data Matrix (smaller, good on tape)", "No code (text only)"}));
    std::vector<QString> chipTexts;
    for (auto* c : s->chips()->chips())
        chipTexts.push_back(c->text());
    EXPECT_EQ(chipTexts,
              (std::vector<QString>{"Logo", "Shop name", "Customer name", "Ready-by date", "Notes (stains\u2026)"}));
}

TEST_F(TagSettingsSectionTest, EachChoiceWritesExactlyItsKeyAsTheOwner)
{
    signInAs("owner");
    // The label style is stored first because the first two cases need it: the 40 × 60 mm size is
    // in its list, and its code box is on show.
    put("tag_style", "label");
    auto* s = openSection();
    ASSERT_TRUE(pumpUntil([&] { return s->styleButton(TagStyle::label)->isChecked(); }));
    ASSERT_TRUE(pumpUntil([&] { return s->printerPicker()->box()->count() == 3; }));
    // The order matters. The style case comes last because impact replaces the label sizes with
    // rolls and hides the code box, after which the size case would no longer find its entry.
    const struct {
        const char* name;
        std::function<void()> act;
        // No chip setting is stored beforehand, so these values also show the defaults: one click
        // turns the logo on from off, and turns the other four off from on.
        Writes expected;
    } cases[] = {
        {"size", [&] { choose(s->sizeBox(), "40 \u00d7 60 mm label / tape"); }, {{"tag_size", "label40x60"}}},
        {"code", [&] { choose(s->codeBox(), "Data Matrix (smaller, good on tape)"); }, {{"tag_code", "dataMatrix"}}},
        {"logo on", [&] { chip(s, "tag_logo")->click(); }, {{"tag_logo", "true"}}},
        {"shop name off", [&] { chip(s, "tag_shop")->click(); }, {{"tag_shop", "false"}}},
        {"customer off", [&] { chip(s, "tag_customer")->click(); }, {{"tag_customer", "false"}}},
        {"ready-by off", [&] { chip(s, "tag_due")->click(); }, {{"tag_due", "false"}}},
        {"notes off", [&] { chip(s, "tag_notes")->click(); }, {{"tag_notes", "false"}}},
        {"printer", [&] { choose(s->printerPicker()->box(), "TSC TTP-244 Pro"); }, {{"win_printer_tags", "tsc-ttp"}}},
        {"style", [&] { s->styleButton(TagStyle::impact)->click(); }, {{"tag_style", "impact"}}},
    };
    recordWrites();
    Writes expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        // The expected list grows with the cases and is compared whole. After the third case it
        // holds tag_size, tag_code and tag_logo in that order, so an extra write, a missing one or
        // a swapped pair fails at the case that caused it.
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        ASSERT_TRUE(pumpUntil([&] { return written() == expected; })) << written().size();
    }
    // What the owner chose is what the section shows back.
    ASSERT_TRUE(pumpUntil([&] { return s->impactNote()->isVisibleTo(s); }));
    EXPECT_EQ(s->sizeBox()->currentText(), "76 mm roll") << "the label size stays stored, unused";
    // The box falls back to 76 mm because label40x60 is not an impact size. That fallback is
    // display only: it must not write over the size kept for labels.
    EXPECT_EQ(stored("tag_size"), "label40x60");
    for (const char* key : {"tag_logo"})
        EXPECT_TRUE(chip(s, key)->isChecked()) << key;
    for (const char* key : {"tag_shop", "tag_customer", "tag_due", "tag_notes"})
        EXPECT_FALSE(chip(s, key)->isChecked()) << key;
    EXPECT_EQ(s->printerPicker()->box()->currentText(), "TSC TTP-244 Pro");
}

// Here nothing is stored, so going back means going back to the defaults: receipt style, 80 mm
// roll, QR code, shop name on and the first printer entry.
TEST_F(TagSettingsSectionTest, AManagerIsRefusedAndEveryControlReturnsToWhatIsStored)
{
    signInAs("manager");
    auto* s = openSection();
    ASSERT_TRUE(pumpUntil([&] { return s->printerPicker()->box()->count() == 3; }));
    recordWrites();
    const struct {
        const char* name;
        std::function<void()> act;
        // The widget has already changed by the time the refusal arrives, since Qt moves the
        // button or box itself. The section therefore has to put the stored value back, and this
        // checks that it did.
        std::function<bool()> restored;
    } cases[] = {
        {"style",
         [&] { s->styleButton(TagStyle::label)->click(); },
         [&] { return s->styleButton(TagStyle::receipt)->isChecked() && !s->styleButton(TagStyle::label)->isChecked(); }},
        {"size", [&] { choose(s->sizeBox(), "A4 sheet (cut out)"); },
         [&] { return s->sizeBox()->currentText() == "80 mm roll"; }},
        {"code", [&] { choose(s->codeBox(), "No code (text only)"); },
         [&] { return s->codeBox()->currentText() == "QR code"; }},
        {"chip", [&] { chip(s, "tag_shop")->click(); }, [&] { return chip(s, "tag_shop")->isChecked(); }},
        {"printer", [&] { choose(s->printerPicker()->box(), "XP-80 receipts"); },
         [&] { return s->printerPicker()->box()->currentIndex() == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All five cases expect the same message. One left over from the case before would satisfy
        // the wait below at once, without showing that this action was refused.
        kit::SnackBarHost::of(&nav)->dismissCurrent();
        c.act();
        ASSERT_TRUE(pumpUntil([&] { return message() == "Only the owner can change the shop settings."; }));
        EXPECT_TRUE(pumpUntil(c.restored)) << "the control shows the stored value again";
    }
    // Checked once for all the cases together: restoring a control must not write anything either.
    EXPECT_TRUE(written().empty());
}

TEST_F(TagSettingsSectionTest, PreviewTagsWithoutAnOrderSaysToMakeOneFirst)
{
    signInAs("owner");
    auto* s = openSection();
    s->previewButton()->click();
    EXPECT_TRUE(pumpUntil([&] { return message() == "Make an order first, then preview its tags here."; }));
    // The message alone would not rule out a print, so the fake printer's job list is checked as
    // well.
    EXPECT_TRUE(fakes.printing.jobs.empty());
}

TEST_F(TagSettingsSectionTest, OnlyTagKeysAreStoredThisWayEvenForTheOwner)
{
    // An owner may change settings, so a refusal below can come from the key alone and not from
    // the role. The function is called directly because the section has no control for these keys.
    const db::User owner = app.addUser("Ada", "owner", "1234");
    for (const char* key : {"paper", "packing_check", "win_printer_receipts", "shop_name"}) {
        SCOPED_TRACE(key);
        const bool refused = app.query<bool>([&](sql::Connection& c) {
            // The exception is caught inside the query callback and turned into a plain result.
            // Another type of exception is not caught here and so does not pass for a refusal.
            try {
                documents::ui::storeTagSetting(c, owner, key, "x");
            } catch (const std::invalid_argument&) {
                return true;
            }
            return false;
        });
        EXPECT_TRUE(refused);
        // The key may be absent or hold some other value; both pass, as long as the refused "x"
        // did not get in.
        EXPECT_NE(stored(key), std::optional<std::string>("x"));
    }
}

// The page and the More menu as the program builds them from the registry.
class GarmentTagsRegistryTest : public test::SettingsPageStack {
protected:
    // Both sets of screens are registered before a test hands the registry to a page or menu. The
    // tagging card comes from here, not from a section the test makes itself.
    void SetUp() override
    {
        fakes.install(app.container);
        shell::ui::registerShellScreens(registry);
        documents::ui::registerDocumentScreens(registry);
        showStack(1100);
    }
    shell::ui::ScreenRegistry registry;
};

TEST_F(GarmentTagsRegistryTest, TheHowYouTagCardLeadsThePageAndTheStyleLeadsTheMoreLine)
{
    const db::User owner = app.addUser("Ada", "owner", "1234");
    app.signIn(owner);
    auto* page = new shell::ui::GarmentTagsScreen(app.container, registry);
    nav.push(page);
    auto* howYouTag = find(page, "howYouTagCard");
    auto* beforeHome = find(page, "beforeGoingHomeCard");
    ASSERT_TRUE(howYouTag && beforeHome);
    EXPECT_TRUE(pumpUntil([&] { return howYouTag->isVisible(); }));
    // The cards may sit in different parents, so their top left corners are both mapped to the
    // page before the heights are compared. The smaller y is the higher card.
    EXPECT_LT(howYouTag->mapTo(page, QPoint()).y(), beforeHome->mapTo(page, QPoint()).y());
    EXPECT_NE(howYouTag->findChild<TagSettingsSection*>(), nullptr);
    test::saveShot(page, "garment_tags_screen");
    // The theme belongs to the whole application, so the light one is put back after the picture;
    // otherwise the menu below and later tests in this process would run in the dark one.
    kit::applyAppTheme(*qApp, true);
    test::pumpEvents(50);
    test::saveShot(page, "garment_tags_screen_dark");
    kit::applyAppTheme(*qApp, false);

    auto* menu = new shell::ui::MoreMenu(app.container, owner, registry);
    nav.push(menu);
    auto* line = find<QLabel>(menu, "entryLine_garment_tags");
    ASSERT_NE(line, nullptr);
    // The menu stays open while the style changes, so its line has to follow the store. "Label"
    // with a capital is not a known style and reads as the receipt printer; it stands after
    // handwritten so that the line must really change back, and before "label" to show that case
    // matters.
    for (const auto& [style, text] : std::vector<std::pair<std::string, QString>>{
             {"receipt", "Receipt printer \u00b7 how items are tagged and checked"},
             {"handwritten", "Handwritten \u00b7 how items are tagged and checked"},
             {"Label", "Receipt printer \u00b7 how items are tagged and checked"},
             {"label", "Label printer \u00b7 how items are tagged and checked"}}) {
        put("tag_style", style);
        EXPECT_TRUE(pumpUntil([&] { return line->text() == text; })) << style << ": " << line->text().toStdString();
    }
    // This line is read after all the style changes, which must have left it alone.
    EXPECT_EQ(find<QLabel>(menu, "entryLine_shop_settings")->text(),
              "Name, address, opening hours, receipt paper, auto-lock")
        << "lines nobody follows keep their text";
}

} // namespace

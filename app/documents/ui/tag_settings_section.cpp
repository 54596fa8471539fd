/*
 * Shows the shop's tag settings as controls and stores each change as it is made. The constructor
 * builds the controls once and connects them to store(), which writes one key and value through
 * storeTagSetting() as the signed-in user. Values travel the other way through refresh(), which
 * watches the tag settings and sets the controls from them, both on a rebuild and after a write.
 * Setting a control from code does not send the click or activation signals that store, so the two
 * directions do not feed each other.
 */
#include "documents/ui/tag_settings_section.h"

#include "documents/ui/tag_printing.h"
#include "shell/error_hooks.h"
#include "shell/permissions.h"
#include "shell/printer_settings.h"
#include "shell/shop_settings.h"
#include "shell/ui/printer_picker.h"
#include "shell/ui/signed_in_write.h"
#include "kit/chip.h"
#include "kit/chip_wrap_row.h"
#include "kit/choice_row.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>
#include <stdexcept>

namespace vp::documents::ui {

using namespace kit;

namespace {

// Ties a chip to its setting both ways: a click writes "true" or "false" under `key`, and
// refresh() reads the state back through the member pointer `flag`. The two must name the same
// setting, or a chip would show another one's value.
struct FlagChip {
    const char* key;
    const char* text;
    bool TagSettings::*flag;
};

// The optional facts, in the order the chips show them.
const std::array<FlagChip, 5>& flagChips()
{
    // The position counts: the constructor adds the chips in this order and refresh() pairs chip i
    // with entry i.
    static const std::array<FlagChip, 5> chips{{
        {kTagLogoKey, "Logo", &TagSettings::printLogo},
        {kTagShopKey, "Shop name", &TagSettings::printShopName},
        {kTagCustomerKey, "Customer name", &TagSettings::printCustomerName},
        {kTagDueKey, "Ready-by date", &TagSettings::printReadyBy},
        {kTagNotesKey, "Notes (stains\u2026)", &TagSettings::printNotes},
    }};
    return chips;
}

// The list of keys storeTagSetting() accepts. The five chip keys stand here as well as in
// flagChips(), so a new chip needs its key in both places, or its click is refused with
// std::invalid_argument.
bool isTagKey(const std::string& key)
{
    static const std::array<const char*, 9> keys{kTagStyleKey, kTagSizeKey,     kTagCodeKey,
                                                 kTagLogoKey,  kTagShopKey,     kTagCustomerKey,
                                                 kTagDueKey,   kTagNotesKey,    shell::kTagPrinterKey};
    for (const char* k : keys)
        if (key == k)
            return true;
    return false;
}

QLabel* heading(const char* text, const char* objectName, QWidget* parent)
{
    QLabel* l = plainText(text, TextStyle::body, parent);
    QFont f = l->font();
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    l->setObjectName(objectName);
    return l;
}

// A drop-down with its caption beside it, as the other settings pages show them.
QWidget* captionedBox(const char* caption, QComboBox** box, const char* boxName, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(space::lg);
    QLabel* text = plainText(caption, TextStyle::body, row);
    // The stretch of 1 gives the caption the spare width, which puts the box at the far end of the
    // row.
    line->addWidget(text, 1);
    *box = new QComboBox(row);
    (*box)->setObjectName(boxName);
    (*box)->setAccessibleName(caption);
    (*box)->setMinimumHeight(kControlHeight);
    (*box)->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // As its buddy, the box is tied to the caption for keyboard shortcuts and assistive tools.
    text->setBuddy(*box);
    line->addWidget(*box);
    return row;
}

// The length is passed along because a string_view need not end in a null character.
QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void storeTagSetting(sql::Connection& c, const std::optional<db::User>& actor, const std::string& key,
                     const std::string& value)
{
    // Both checks come before any write, so a refused call leaves the settings as they were. The
    // key is checked first: an unknown one throws std::invalid_argument whoever the actor is.
    if (!isTagKey(key))
        throw std::invalid_argument("\"" + key + "\" is not a tag setting");
    shell::requireOwner(c, actor, shell::kChangeShopSettings);
    // The printer key shares the owner check but is stored by the printer settings' own function,
    // not as a plain setting.
    if (key == shell::kTagPrinterKey)
        shell::storePrinterChoice(c, key, value);
    else
        db::writeSetting(c, key, value);
}

std::string garmentTagsMoreLine(TagStyle style)
{
    return std::string(tagStyleTitle(style)) + " \u00b7 how items are tagged and checked";
}

TagSettingsSection::TagSettingsSection(state::Container& container, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName("tagSettingsSection");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    col->addWidget(heading("How do you tag clothes?", "tagStyleHeading", this));
    styles_ = new QButtonGroup(this);
    styles_->setExclusive(true);
    for (TagStyle style : allTagStyles()) {
        auto* row = new ChoiceRow(std::string(tagStyleTitle(style)), std::string(tagStyleDescription(style)),
                                  std::nullopt, ChoiceRow::Mark::radio, this);
        row->setObjectName(QString::fromStdString("tagStyle_" + std::string(tagStyleName(style))));
        row->setCheckable(true);
        // The button id is the enum value itself. The click handler casts it back to a TagStyle,
        // and styleButton() uses the same number to find the row.
        styles_->addButton(row, static_cast<int>(style));
        col->addWidget(row);
    }
    // idClicked comes from a click and not from setChecked(), so refresh() can mark a row without
    // storing it again.
    connect(styles_, &QButtonGroup::idClicked, this, shell::guarded([this](int id) {
                store(kTagStyleKey, std::string(tagStyleName(static_cast<TagStyle>(id))));
            }));

    handwritingNote_ = plainText("Each order shows its tag codes (e.g. 0412-1 \u2026 0412-7) to write on your tags. "
                                 "Search or the packing check takes the code typed in.",
                                 TextStyle::body, this);
    handwritingNote_->setObjectName("handwritingNote");
    handwritingNote_->setContentsMargins(0, space::xs, 0, 0);
    col->addWidget(handwritingNote_);

    // Everything a printed style chooses besides the style.
    printed_ = new QWidget(this);
    printed_->setObjectName("printedTagSettings");
    auto* p = new QVBoxLayout(printed_);
    p->setContentsMargins(0, space::sm, 0, 0);
    p->setSpacing(0);
    // The size box stays empty here, because the sizes on offer depend on the style; refresh()
    // fills it.
    p->addWidget(captionedBox("Tag size", &sizeBox_, "tagSizeBox", printed_));
    // What is stored is the name kept as item data, not the row number, since the same row can
    // mean another size under another style.
    connect(sizeBox_, &QComboBox::activated, this, shell::guarded([this](int index) {
                if (index >= 0)
                    store(kTagSizeKey, sizeBox_->itemData(index).toString().toStdString());
            }));
    p->addSpacing(space::md);
    impactNote_ = plainText("Impact printers print text only: codes would not scan. Staff type or tick the tag number.",
                            TextStyle::body, printed_);
    impactNote_->setObjectName("impactNote");
    p->addWidget(impactNote_);
    codeRow_ = captionedBox("Code to scan on each tag", &codeBox_, "tagCodeBox", printed_);
    // These codes do not depend on the style, so the box is filled once and refresh() only moves
    // its selection.
    for (TagCode code : allTagCodes())
        codeBox_->addItem(qs(tagCodeTitle(code)), qs(tagCodeName(code)));
    connect(codeBox_, &QComboBox::activated, this, shell::guarded([this](int index) {
                if (index >= 0)
                    store(kTagCodeKey, codeBox_->itemData(index).toString().toStdString());
            }));
    p->addWidget(codeRow_);

    p->addSpacing(space::sm);
    p->addWidget(heading("Also print", "alsoPrintHeading", printed_));
    p->addSpacing(space::xs);
    chips_ = new ChipWrapRow("tagFlagChips", printed_);
    for (const FlagChip& f : flagChips()) {
        Chip* chip = chips_->addChip(f.text, QString("tagFlag_") + f.key);
        chip->setCheckable(true);
        // A copy of its own, so that the handler does not hold on to the loop's reference. The
        // bool it receives is the state after the click: switching a chip on stores "true".
        const std::string key = f.key;
        connect(chip, &QPushButton::clicked, this,
                shell::guarded([this, key](bool on) { store(key, on ? "true" : "false"); }));
    }
    p->addWidget(chips_);
    p->addSpacing(space::xs);
    QLabel* always = plainText(
        "Always printed: order number, piece (3/7), tag code, service code, item and the express mark.",
        TextStyle::small, printed_, true);
    always->setObjectName("alwaysPrintedNote");
    p->addWidget(always);
    p->addSpacing(space::md);
    printer_ = new shell::ui::PrinterPicker(container_, shell::kTagPrinterKey, "Tag printer", printed_);
    // The picker stores through the same function as the other controls, so choosing a tag printer
    // passes the same owner check.
    printer_->storeWith(storeTagSetting);
    p->addWidget(printer_);
    p->addSpacing(space::sm);
    preview_ = new QPushButton("Preview tags", printed_);
    preview_->setObjectName("previewTagsButton");
    preview_->setIcon(icon("visibility", ThemeRole::primary));
    preview_->setIconSize(QSize(kSmallIconSize, kSmallIconSize));
    preview_->setMinimumHeight(kControlHeight);
    // In a dialog, Enter would otherwise be able to press this button and start a preview.
    preview_->setAutoDefault(false);
    connect(preview_, &QPushButton::clicked, this, shell::guarded([this] { previewTags(this, container_); }));
    p->addWidget(preview_, 0, Qt::AlignLeft);
    col->addWidget(printed_);

    // The scheduler must exist before the first refresh(), which watches the settings through it.
    // That call comes last because it sets controls made all through the constructor.
    scheduler_ = new state::RebuildScheduler(this, container_, [this] { shell::runScreenGuarded([this] { refresh(); }); });
    refresh();
}

// Null when no row was made for the style. refresh() uses the result unchecked, so allTagStyles()
// has to contain each style the settings can hold.
QAbstractButton* TagSettingsSection::styleButton(TagStyle style) const
{
    return styles_->button(static_cast<int>(style));
}

void TagSettingsSection::refresh()
{
    // Watching, rather than a single read, is what brings refresh() back when the settings change
    // elsewhere.
    const TagSettings& s = scheduler_->watch(tagSettingsProvider);
    styleButton(s.style)->setChecked(true);
    const bool handwritten = s.style == TagStyle::handwritten;
    handwritingNote_->setVisible(handwritten);
    printed_->setVisible(!handwritten);
    // The controls of the hidden part keep their old values and are set again by the first
    // refresh() with a printed style.
    if (handwritten)
        return;

    {
        // Emptying and refilling changes the current index several times; blocked, the box does
        // not announce those passing values.
        const QSignalBlocker quiet(sizeBox_);
        sizeBox_->clear();
        for (TagSize size : sizesForStyle(s.style)) {
            sizeBox_->addItem(qs(tagSizeTitle(size)), qs(tagSizeName(size)));
            if (size == s.size)
                sizeBox_->setCurrentIndex(sizeBox_->count() - 1);
        }
    }
    const bool impact = s.style == TagStyle::impact;
    impactNote_->setVisible(impact);
    // Hiding the row leaves the stored code alone, so the same choice shows again when the shop
    // goes back to a style that prints codes.
    codeRow_->setVisible(!impact);
    {
        const QSignalBlocker quiet(codeBox_);
        // Looks the row up by stored name, not by title. findData() gives -1 for a name that is
        // not in the box, which leaves nothing selected.
        codeBox_->setCurrentIndex(codeBox_->findData(qs(tagCodeName(s.code))));
    }
    // setChecked() sends toggled but not clicked, and only clicked is connected to store().
    for (std::size_t i = 0; i < flagChips().size(); ++i)
        chips_->chips()[i]->setChecked(s.*(flagChips()[i].flag));
}

void TagSettingsSection::store(const std::string& key, const std::string& value)
{
    // The write lambda holds copies of the key and value, so it does not depend on the caller's
    // strings. The closing refresh() matters for a refused write: the clicked control has already
    // changed itself, and with no setting changed there is nothing to set off a rebuild that would
    // put it back.
    shell::ui::writeAsSignedInUser(
        this, container_,
        [key, value](sql::Connection& c, const std::optional<db::User>& actor) { storeTagSetting(c, actor, key, value); },
        [this] { refresh(); });
}

} // namespace vp::documents::ui

/*
 * Builds the shared widgets on their own or in a small parent, shows most of them, and reads back
 * what a user would meet: texts, geometry, colours, pixels, focus and the effect of clicks. Events
 * are sent straight to the widgets, so results can be checked on the next line. Widgets under test
 * mostly live on the stack, while parts handed to them are made with new and left to their Qt
 * parents. The theme tests change the one QApplication that all tests share, and nothing here
 * removes a theme again, so later tests in the same process run with it.
 */
#include "shell/country_currency.h"
#include "kit/async_value_view.h"
#include "kit/big_action_button.h"
#include "kit/body_slot.h"
#include "kit/clamped_text.h"
#include "kit/info_row.h"
#include "kit/filled_button.h"
#include "kit/money_row.h"
#include "kit/scroll_column.h"
#include "kit/section_card.h"
#include "kit/text_role.h"
#include "kit/figure_tile.h"
#include "kit/total_row.h"
#include "kit/theme.h"
#include "support/pixels.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace {

using namespace vp::kit;
using vp::shell::CurrencyOverride;
using vp::shell::findCurrency;

using vp::test::near;
using vp::test::render;

TEST(SharedParts, SectionCardShowsTheHeaderOnlyWithATitle)
{
    struct Case {
        // A null title must hide the trailing widget too, not only the header text.
        std::optional<std::string> title;
        bool trailingShown;
    };
    for (const Case& c : {Case{std::nullopt, false}, Case{"Opening hours", true}}) {
        auto* child = new QLabel("child");
        auto* trailing = new QPushButton("Edit");
        SectionCard card(c.title, child, trailing);
        card.resize(400, card.sizeHint().height());
        card.show();

        EXPECT_EQ(trailing->isVisibleTo(&card), c.trailingShown);
        EXPECT_TRUE(child->isVisibleTo(&card));
        EXPECT_EQ(card.titleLabel() != nullptr, c.title.has_value());
        if (!c.title) {
            // Searching the direct children also catches helper widgets that the card makes for
            // itself: a visible one would leave an empty header above the child.
            for (auto* w : card.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                EXPECT_TRUE(w == child || !w->isVisibleTo(&card))
                    << "only the child shows, not " << w->metaObject()->className();
        } else {
            EXPECT_EQ(card.titleLabel()->text().toStdString(), *c.title);
            // Header row first, trailing part at its end, the child below across the card.
            EXPECT_GT(trailing->geometry().left(), card.titleLabel()->geometry().right());
            // geometry() is relative to the parent widget, so these comparisons hold only while
            // title, trailing part and child share one parent.
            EXPECT_GE(child->geometry().top(), trailing->geometry().bottom());
            // The card is 400 wide; more than 300 means the child is stretched across it, since
            // the word "child" alone needs far less.
            EXPECT_GT(child->width(), 300);
        }
    }
}

TEST(SharedParts, RowsFormatTheAmountAndApplyTheirColourAndEmphasis)
{
    // The expected texts carry the naira sign, so the override must be in place before a row is
    // built. It is a named local so that it lasts for the whole test.
    CurrencyOverride naira(findCurrency("NGN"));
    const TextRole red = TextRole::error;
    const QColor redColour = themeColour(red);

    // Amounts are whole units, not hundredths: -2500 reads as 2,500, with the minus ahead of the
    // currency sign.
    MoneyRow refund("Refund", -2500, true, red);
    EXPECT_EQ(refund.valueWidget()->text().toStdString(), "-₦2,500");
    for (QLabel* l : {refund.labelWidget(), refund.valueWidget()}) {
        EXPECT_TRUE(l->font().bold());
        EXPECT_EQ(l->font().pixelSize(), 16);
        EXPECT_EQ(l->palette().color(QPalette::WindowText), redColour) << "both texts take the colour";
    }

    MoneyRow plain("Paid", 150000);
    EXPECT_EQ(plain.valueWidget()->text().toStdString(), "₦150,000");
    EXPECT_FALSE(plain.valueWidget()->font().bold());

    // Unlike MoneyRow, this row takes its value as finished text and does no formatting of its
    // own.
    TotalRow total("Balance", "₦4,000", true, red);
    EXPECT_TRUE(total.labelWidget()->font().bold());
    EXPECT_TRUE(total.valueWidget()->font().bold());
    EXPECT_EQ(total.valueWidget()->font().pixelSize(), 17);
    EXPECT_EQ(total.valueWidget()->palette().color(QPalette::WindowText), redColour);
    EXPECT_NE(total.labelWidget()->palette().color(QPalette::WindowText), redColour)
        << "a total row colours its value only";
}

// Records the clicks that reach it, so a test can see whether a child let them through.
class ClickSink : public QWidget {
public:
    int releases = 0;

protected:
    // Qt hands a mouse event on to the parent widget when the child ignores it. Not calling the
    // base class leaves the event accepted here, so it is counted once and goes no further.
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

// Sends a left press and release to the middle of the widget. Going through sendEvent matters:
// QApplication passes ignored mouse events up to the parent, which calling the widget's handler
// directly would not do.
void click(QWidget* w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // The button state is NoButton because, by the time of a release, the left button is no longer
    // held.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

TEST(SharedParts, FigureTileReactsToClicksOnlyWithAnAction)
{
    for (bool withAction : {false, true}) {
        SCOPED_TRACE(withAction ? "with action" : "without action");
        ClickSink parent;
        auto* layout = new QHBoxLayout(&parent);
        int taps = 0;
        // Left empty, the function object stands for "no action"; the tile has to tell that from a
        // callable one.
        std::function<void()> action;
        if (withAction)
            action = [&] { ++taps; };
        auto* tile = new FigureTile("Orders", "12", std::nullopt, std::nullopt, action);
        layout->addWidget(tile);
        parent.show();

        click(tile);
        EXPECT_EQ(taps, withAction ? 1 : 0);
        // Exactly one side gets each click: the tile's action or the parent, never both.
        EXPECT_EQ(parent.releases, withAction ? 0 : 1) << "without an action the click passes on";
        EXPECT_EQ(tile->width(), FigureTile::kWidth);
        // A tile without an action must not be a Tab stop either, as pressing a key there would do
        // nothing.
        EXPECT_EQ(tile->focusPolicy() != Qt::NoFocus, withAction);
    }
}

TEST(SharedParts, FigureTileCutsALongLabelToOneLineAndTheDetailToThree)
{
    FigureTile tile("Money collected from customers today at the counter", "₦48,000",
                         std::string("Cash 20 orders, transfer 14 orders, card 3 orders, and "
                                     "another long list of payment methods that goes on and on "
                                     "well past the three lines a tile allows for its detail"));
    tile.show();

    const QStringList label = tile.labelWidget()->displayedLines();
    ASSERT_EQ(label.size(), 1);
    // U+2026 is the ellipsis, which marks the line as cut rather than merely ended.
    EXPECT_TRUE(label.front().endsWith(QChar(0x2026))) << label.front().toStdString();

    const QStringList detail = tile.detailWidget()->displayedLines();
    ASSERT_EQ(detail.size(), 3);
    EXPECT_TRUE(detail.back().endsWith(QChar(0x2026))) << detail.back().toStdString();
    EXPECT_TRUE(detail.front().startsWith("Cash 20 orders"));

    // Texts that fit must come through unchanged, without an ellipsis and without being reported
    // as cut.
    FigureTile shortTile("Due", "3", std::string("2 late"));
    shortTile.show();
    EXPECT_EQ(shortTile.labelWidget()->displayedLines(), QStringList{"Due"});
    EXPECT_EQ(shortTile.detailWidget()->displayedLines(), QStringList{"2 late"});
    EXPECT_FALSE(shortTile.detailWidget()->isCut());
}

TEST(SharedParts, InfoRowShowsWhatWasTypedAsPlainTextAfterItsLabel)
{
    InfoRow row("notes", "Notes for staff", "<b>No starch</b>\nfold shirts");
    row.resize(220, 200);
    row.show();
    EXPECT_EQ(row.textWidget()->text(), "Notes for staff: <b>No starch</b>\nfold shirts");
    // Wrapped lines keep their blanks, so joined they give back the whole text, markup and all.
    const QStringList lines = row.textWidget()->displayedLines();
    // The typed line break alone gives two lines, so a third proves that the width of 220 made the
    // text wrap.
    EXPECT_GE(lines.size(), 3) << "the text wraps under itself";
    // Qt's text layout uses U+2028 for a line break inside a paragraph, so it is turned back into
    // '\n' before comparing with the label's text.
    EXPECT_EQ(lines.join("").replace(QChar::LineSeparator, '\n'), row.textWidget()->text());
}

TEST(SharedParts, AsyncValueViewShowsLoadingErrorOrTheBuiltData)
{
    using vp::state::AsyncValue;
    int built = 0;
    // The label is returned without a parent; the view has to adopt it, which the parentWidget()
    // check on the data case covers.
    auto builder = [&](const int& v) {
        ++built;
        return new QLabel(QString::number(v));
    };

    QWidget page;
    // No parent is passed here, so the test owns the result; the two later views belong to the
    // page and go with it.
    std::unique_ptr<QWidget> loading(asyncValueView(AsyncValue<int>::loading(), builder));
    EXPECT_EQ(loading->objectName(), "asyncLoading");
    EXPECT_NE(loading->findChild<ProgressCircle*>(), nullptr);

    auto failed = AsyncValue<int>::error(std::make_exception_ptr(std::runtime_error("disk full")));
    QWidget* error = asyncValueView(failed, builder, &page);
    EXPECT_EQ(error->parentWidget(), &page);
    auto* text = error->findChild<QLabel*>("asyncErrorText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Something went wrong: disk full");
    // An exception's message may contain angle brackets, and QLabel's automatic format could take
    // them for markup.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);

    QWidget* data = asyncValueView(AsyncValue<int>::data(42), builder, &page);
    auto* label = qobject_cast<QLabel*>(data);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "42");
    EXPECT_EQ(data->parentWidget(), &page);
    // Three views were made with the same builder, for loading, error and data, yet the count is
    // one.
    EXPECT_EQ(built, 1) << "the builder runs for data only";
}

TEST(SharedParts, DangerButtonStyleFillsWithTheGivenColourAndKeepsTheThemesDisabledLook)
{
    const AppTheme theme = buildAppTheme(Brightness::light);
    const QColor custom(0x6A, 0x1B, 0x9A);
    struct Case {
        // Covers the three forms of a colour: none, which falls back to the theme's primary, a
        // named theme colour, and a QColor of the caller's own.
        std::optional<ButtonColour> background;
        QColor expected;
    };
    for (const Case& c : {Case{std::nullopt, theme.colors.primary},
                          Case{ThemeColour::error, theme.colors.error},
                          Case{custom, custom}}) {
        QWidget container;
        // The theme's sheet sits on the container, so the button gets the theme's rules and its
        // own style together, and the test sees which of them wins.
        container.setStyleSheet(theme.styleSheet);
        auto* column = new QVBoxLayout(&container);
        auto* button = new QPushButton("Cancel order");
        column->addWidget(button);
        dangerButtonStyle(c.background).applyTo(*button);
        container.resize(300, 80);
        container.show();

        // Sampled on the whole container: a disabled fill is translucent over the page.
        const QPoint inside = button->geometry().center() - QPoint(0, 14);
        // The point is in container coordinates, as the button's geometry is, and lies 14 pixels
        // above its centre, clear of the middle line where the caption is drawn.
        EXPECT_TRUE(near(render(container).pixelColor(inside), c.expected))
            << render(container).pixelColor(inside).name().toStdString() << " vs "
            << c.expected.name().toStdString();

        button->setEnabled(false);
        const QColor disabled = render(container).pixelColor(inside);
        EXPECT_FALSE(near(disabled, c.expected, 30)) << "disabled looks as the theme has it";
        // Equal colours have a contrast ratio of 1, so a value under 1.5 means the disabled fill
        // almost melts into the surface.
        EXPECT_LT(contrastRatio(disabled, theme.colors.surface), 1.5);
    }
}

TEST(SharedParts, DangerButtonStyleFullWidthTakesTheWholeRowAtLeast48High)
{
    // As the process has it (no theme when the test runs alone), then with the theme in both
    // brightnesses, as the program shows it.
    for (int theme : {-1, 0, 1}) {
        SCOPED_TRACE(theme);
        // The value -1 has to come first: once a theme is applied, later rounds cannot get back to
        // the state without one.
        if (theme >= 0)
            applyAppTheme(*qApp, theme == 1);
        for (const std::optional<ButtonColour>& colour :
             {std::optional<ButtonColour>{}, std::optional<ButtonColour>{QColor(0x6A, 0x1B, 0x9A)}}) {
            QWidget row;
            auto* layout = new QHBoxLayout(&row);
            auto* other = new QPushButton("Back");
            auto* main = new QPushButton("Save settings");
            layout->addWidget(other);
            layout->addWidget(main);
            dangerButtonStyle(colour, QSize(kFullWidth, 48)).applyTo(*main);
            row.resize(600, 100);
            row.show();
            // Lets pending layout work finish, so that the sizes read next are the final ones.
            QApplication::processEvents();
            EXPECT_GE(main->height(), 48);
            // The 60 allows for the layout's margins and the gap between the buttons: with "Back"
            // at 90 wide, the main button must be wider than 450.
            EXPECT_GT(main->width(), 600 - other->width() - 60);
        }
    }
    // The last round applied the theme with true; this keeps later tests in the process from
    // inheriting that variant.
    applyAppTheme(*qApp, false);
}

TEST(SharedParts, BigActionButtonRunsItsActionOnClick)
{
    int presses = 0;
    BigActionButton button(QIcon(), "New order", [&] { ++presses; }, true);
    button.show();
    button.click();
    EXPECT_EQ(presses, 1);
    EXPECT_GE(button.sizeHint().height(), 36 + 18);
}

} // namespace

TEST(SharedParts, TabGoesFromTheWindowStraightToTheFirstControlOfAScrollColumn)
{
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    const ScrollColumn scroll = addCentredScrollColumn(layout, 420);
    auto* column = new QVBoxLayout(scroll.column);
    // Qt's Tab order follows the order in which widgets join the window, so "Ada" has to be built
    // before "Ben" to be the first stop.
    auto* first = new QPushButton("Ada", scroll.column);
    auto* second = new QPushButton("Ben", scroll.column);
    column->addWidget(first);
    column->addWidget(second);
    page.resize(600, 400);
    page.show();
    QApplication::processEvents();

    // From a window with no focus, Tab's first stop must be a control, not the page's frame.
    page.setFocusPolicy(Qt::StrongFocus);
    page.setFocus();
    QTest::keyClick(&page, Qt::Key_Tab);
    // A Qt scroll area takes keyboard focus by default and would be a stop before its contents.
    // focusWidget() is the page's own record, so the check does not need an active window.
    EXPECT_NE(page.focusWidget(), scroll.scroll);
    EXPECT_EQ(page.focusWidget(), first);
}

namespace {

// A dialog with a text field (focused) over a row of buttons, as most of the program's are.
struct EnterDialog {
    // Must stay the first member: the widgets below are built with its address as their parent,
    // members are initialised in declaration order, and the dialog deletes the widgets.
    QDialog dialog;
    QLineEdit* field = new QLineEdit(&dialog);
    QPushButton* first = new QPushButton("First", &dialog);
    QPushButton* second = new QPushButton("Second", &dialog);
    int firstClicks = 0, secondClicks = 0;

    EnterDialog()
    {
        auto* col = new QVBoxLayout(&dialog);
        col->addWidget(field);
        col->addWidget(first);
        col->addWidget(second);
        QObject::connect(first, &QPushButton::clicked, [this] { ++firstClicks; });
        QObject::connect(second, &QPushButton::clicked, [this] { ++secondClicks; });
    }

    void pressEnterInField()
    {
        dialog.show();
        dialog.activateWindow();
        field->setFocus();
        // A line edit does not consume Return, so the key goes on to QDialog, which presses its
        // default button if it has one.
        QTest::keyClick(field, Qt::Key_Return);
    }
};

} // namespace

// A scanner's Enter arrives in whatever field has the focus; it must not press a dialog button.
TEST(SharedParts, EnterInADialogPressesOnlyAButtonMadeTheDefaultOnPurpose)
{
    // Comes before the dialogs are built. Qt by itself makes push buttons in a dialog autoDefault,
    // which lets Enter press one of them, and the test expects that to be off with the theme
    // applied.
    applyAppTheme(*qApp, false);
    {
        EnterDialog plain;
        plain.pressEnterInField();
        EXPECT_FALSE(plain.first->autoDefault());
        EXPECT_EQ(plain.firstClicks + plain.secondClicks, 0);
        // Enter must not close the dialog either.
        EXPECT_TRUE(plain.dialog.isVisible());
    }
    {
        EnterDialog withDefault;
        // An explicit default still works, and it is the second button, so pressing simply the
        // first one would fail.
        withDefault.second->setDefault(true);
        withDefault.pressEnterInField();
        EXPECT_EQ(withDefault.firstClicks, 0);
        EXPECT_EQ(withDefault.secondClicks, 1);
    }
}

// A page that draws its body again shows only the new one from that moment: the old one is
// not left painted, nor found among the shown parts, while it waits to be deleted.
TEST(BodySlot, TheOldBodyIsHiddenAtOnceAndDeletedOrKept)
{
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    // Null because no body is shown yet. The same variable goes into every call, and the test
    // itself never assigns it again.
    QWidget* shown = nullptr;
    auto* first = new QLabel(QStringLiteral("first"));
    replaceBody(layout, shown, first, {});
    page.show();
    // A QPointer turns null when its widget is destroyed, so the test can tell "hidden but alive"
    // from "deleted".
    QPointer<QWidget> old = first;
    auto* second = new QLabel(QStringLiteral("second"));
    replaceBody(layout, shown, second, {});
    // The old body must survive the call itself, since code running inside it may be what asked
    // for the new one.
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->isVisible()) << "before the event loop runs";
    // A child added to a page already on screen stays hidden until it is shown, so the new body
    // has to be shown within the call and not by a later event.
    EXPECT_TRUE(second->isVisible());
    // Deferred deletes wait for the event loop, and no loop runs in this test, so they are
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(old) << "deleted";

    auto* kept = new QLabel(QStringLiteral("kept"));
    replaceBody(layout, shown, kept, {});
    // The last argument lists bodies to spare: "kept" is hidden like any old body but must outlive
    // the flush of deferred deletes that follows.
    replaceBody(layout, shown, new QLabel(QStringLiteral("next")), {kept});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(kept->isVisible());
    EXPECT_EQ(kept->parent(), &page) << "a kept body stays with the page";
}

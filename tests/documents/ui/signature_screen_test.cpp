// "My signature": drawing on the pad, taking the ink from a picture, saving and removing, the
// refusals of pictures that cannot be used, and a save that fails.

#include "documents/signature_ink.h"
#include "documents/signature_store.h"
#include "documents/ui/document_screens.h"
#include "documents/ui/signature_pad.h"
#include "documents/ui/signature_screen.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "shell/current_user.h"
#include "shell/shop_logo.h"
#include "shell/ui/screen_registry.h"
#include "shell/ui/settings_pages_support.h"
#include "support/dialog_test_support.h"
#include "support/picture_files.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using documents::ui::SignatureScreen;
using test::pumpUntil;
using Answer = test::FakeFileDialogs::Answer;

// A signature on paper: a dark scribble on off-white, with a faint shadow in one corner.
QImage signaturePhoto(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(236, 234, 228));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen grows with the picture, so that the stroke survives scaling: 4000 wide gives 26
    // pixels, 600 wide gives 4, and it never drops below 2.
    p.setPen(QPen(QColor(25, 30, 60), std::max(2, width / 150)));
    QPainterPath path(QPointF(width * 0.2, height * 0.6));
    path.cubicTo(width * 0.35, height * 0.2, width * 0.5, height * 0.9, width * 0.8, height * 0.45);
    p.drawPath(path);
    // The shadow covers a tenth of the width and height at the bottom left. Its grey is much
    // nearer to the paper than to the ink, so a fitting threshold leaves it out.
    p.fillRect(QRectF(0, height * 0.9, width * 0.1, height * 0.1), QColor(205, 203, 198));
    return image;
}

// One even colour, so there is nothing in the picture that stands out as ink.
QImage plainPaper(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 238));
    return image;
}

class SignaturePage : public test::SettingsPageStack {
protected:
    void SetUp() override
    {
        // Installed before any page is made, so that choosing a file reaches the fake dialogs.
        fakes.install(app.container);
        showStack(900);
        // Long enough that a message does not time out before the test has read it.
        kit::SnackBarHost::of(&nav)->setDuration(std::chrono::minutes(10));
    }

    // Adds a cashier and signs them in. With a signature given, it is saved first and the user
    // that saveSignature returns is the one signed in, so the row and the session's copy agree
    // from the start.
    db::User signIn(const std::optional<std::string>& signature = std::nullopt)
    {
        db::User user = app.addUser("Ada Obi", "cashier", "1234");
        if (signature) {
            user = app.query<db::User>([&](sql::Connection& c) { return documents::saveSignature(c, user, signature); });
        }
        app.signIn(user);
        return user;
    }

    // The navigator is at depth 1 before the push, which is why tests wait for depth 1 to see that
    // the page has closed.
    SignatureScreen* openPage()
    {
        auto* page = new SignatureScreen(app.container);
        nav.push(page);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&nav));
        return page;
    }

    std::string writeFile(const std::string& name, const QByteArray& bytes)
    {
        // The file lies in the app's temporary folder. QFile closes it when this function ends, so
        // the bytes are on disk by the time a page reads the path.
        const std::string path = app.tmp.file(name);
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Chooses the file as the user would and waits until the page has dealt with it.
    void choose(SignatureScreen* page, const std::string& path)
    {
        // The answer has to be waiting before the click, because the click is what opens the
        // dialog.
        fakes.dialogs.answers.push_back(Answer::choose(path));
        bool settled = false;
        // Connected before the click, so a signal sent during the click itself is not missed.
        const auto c = QObject::connect(page, &SignatureScreen::pictureSettled, [&] { settled = true; });
        find<QPushButton>(page, "choosePictureButton")->click();
        EXPECT_TRUE(pumpUntil([&] { return settled; }));
        // The lambda refers to a local variable, and the page lives on after this call, so a later
        // signal must not reach it.
        QObject::disconnect(c);
    }

    // Reads the row itself, not the session. value() throws if there is no row with this id, so a
    // missing user does not pass for one without a signature.
    std::optional<std::string> storedSignature(const std::string& userId)
    {
        return app.query<std::optional<std::string>>(
            [userId](sql::Connection& c) { return c.selectOne<db::User>("WHERE id = ?", {userId}).value().signature; });
    }

    // The signed-in user's copy in memory, to be compared with the stored row. It gives nullopt
    // both when nobody is signed in and when the user has no signature.
    std::optional<std::string> heldSignature()
    {
        const auto& user = app.container.read(shell::currentUserProvider)->state();
        return user ? user->signature : std::nullopt;
    }

    // The page as the next paint shows it: the layout catches up with what was hidden or shown.
    void shot(QWidget* page, const std::string& name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        test::saveShot(page, name);
    }

    // Draws a stroke through the points of the pad (in its own pixels) with the mouse.
    void drawOnPad(QWidget* pad, const std::vector<QPoint>& points)
    {
        // Needs at least one point. A single point is a plain click: press and release in the same
        // place, which the page keeps as a stroke of one point.
        QTest::mousePress(pad, Qt::LeftButton, Qt::NoModifier, points.front());
        for (std::size_t i = 1; i < points.size(); ++i) {
            // NoButton as the cause and LeftButton as held down is how Qt describes a drag;
            // without the held button this would be mere hovering.
            QMouseEvent move(QEvent::MouseMove, points[i], pad->mapToGlobal(points[i]), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(pad, &move);
        }
        QTest::mouseRelease(pad, Qt::LeftButton, Qt::NoModifier, points.back());
    }
};

TEST_F(SignaturePage, DrawnAndSavedForTheSignedInUserOnly)
{
    // A second user whose row must still have no signature at the end.
    const db::User other = app.addUser("Bisi", "owner", "5678");
    const db::User user = signIn();
    auto* page = openPage();
    EXPECT_EQ(find<QLabel>(page, "signatureIntro")->text(),
              "Ada Obi: your signature prints on the invoices and receipts you give out, next to your name.");
    EXPECT_FALSE(find<QWidget>(page, "signatureNow")->isVisible());
    EXPECT_FALSE(find<QPushButton>(page, "removeSignatureButton")->isVisible());

    // Nothing drawn yet.
    find<QPushButton>(page, "saveSignatureButton")->click();
    EXPECT_EQ(messages(), std::vector<std::string>{documents::ui::kSignInTheBoxFirst});
    clearMessages();
    EXPECT_EQ(storedSignature(user.id), std::nullopt);

    auto* pad = page->pad();
    ASSERT_GT(pad->width(), 0);
    EXPECT_EQ(pad->height(), pad->heightForWidth(pad->width()));
    // A quarter, a half and three quarters of the width become x = 120, 240 and 360 in the pad's
    // own 480 wide space; half the height becomes y = 90.
    drawOnPad(pad, {QPoint(pad->width() / 4, pad->height() / 2), QPoint(pad->width() / 2, pad->height() / 3),
                    QPoint(pad->width() * 3 / 4, pad->height() / 2)});
    ASSERT_EQ(page->state().strokes.size(), 1u);
    ASSERT_EQ(page->state().strokes[0].size(), 3u);
    // Points are kept in the 480 × 180 pad space, whatever the size on screen.
    EXPECT_NEAR(page->state().strokes[0][0].x(), 120, 480.0 / pad->width() + 0.01);
    // Whole pixels rarely hit the exact spot, so the check allows one screen pixel, expressed in
    // pad units. On a pad 402 wide, 402 / 4 is 100, which maps to 119.4 instead of 120, within the
    // 1.2 allowed.
    EXPECT_NEAR(page->state().strokes[0][0].y(), 90, 180.0 / pad->height() + 0.01);
    EXPECT_NEAR(page->state().strokes[0][2].x(), 360, 480.0 / pad->width() + 0.01);

    shot(page, "signature_drawn");
    find<QPushButton>(page, "saveSignatureButton")->click();
    // A successful save closes the page.
    ASSERT_TRUE(pumpUntil([&] { return nav.depth() == 1; }));
    EXPECT_EQ(messages(), std::vector<std::string>{documents::ui::kSignatureSaved});
    const auto saved = storedSignature(user.id);
    ASSERT_TRUE(saved);
    const auto picture = shell::pictureFromText(*saved);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(480, 180));
    // (120, 90) is where the stroke began, so it must be fully opaque. (5, 5) was never drawn on
    // and must be fully transparent, so that the signature can lie over a document without a box
    // around it.
    EXPECT_EQ(qAlpha(picture->pixel(120, 90)), 255);
    EXPECT_EQ(qAlpha(picture->pixel(5, 5)), 0);
    // The documents use it at once, and nobody else's row changed.
    EXPECT_EQ(heldSignature(), saved);
    EXPECT_EQ(storedSignature(other.id), std::nullopt);
}

TEST_F(SignaturePage, ClearEmptiesThePad)
{
    signIn();
    auto* page = openPage();
    auto* pad = page->pad();
    drawOnPad(pad, {QPoint(30, 30)});
    ASSERT_EQ(page->state().strokes.size(), 1u);
    EXPECT_EQ(page->state().strokes[0].size(), 1u);
    find<QPushButton>(page, "clearSignatureButton")->click();
    EXPECT_TRUE(page->state().strokes.empty());
    // After clearing, saving is refused in the same way as on a pad that was never touched.
    find<QPushButton>(page, "saveSignatureButton")->click();
    EXPECT_EQ(messages(), std::vector<std::string>{documents::ui::kSignInTheBoxFirst});
}

TEST_F(SignaturePage, APictureGivesItsInkWhichIsSaved)
{
    const db::User user = signIn();
    auto* page = openPage();
    find<QAbstractButton>(page, "pictureChoice")->click();
    // Picture mode replaces the pad and its clear button, and the ink block stays hidden until
    // there is a picture to take ink from.
    EXPECT_TRUE(page->state().usePicture);
    EXPECT_FALSE(page->pad()->isVisible());
    EXPECT_FALSE(find<QPushButton>(page, "clearSignatureButton")->isVisible());
    EXPECT_EQ(find<QPushButton>(page, "choosePictureButton")->text(), "Choose a picture");
    EXPECT_FALSE(find<QWidget>(page, "inkBlock")->isVisible());

    // Choosing nothing yet: nothing to save.
    find<QPushButton>(page, "saveSignatureButton")->click();
    EXPECT_EQ(messages(), std::vector<std::string>{documents::ui::kChoosePictureFirst});
    clearMessages();

    const QImage photo = signaturePhoto(4000, 3000);
    choose(page, writeFile("signature.jpg", test::encodedPicture(photo, "JPEG")));
    ASSERT_TRUE(page->state().picture);
    // Scaled to 1200 wide with its proportions kept: 4000 x 0.3 = 1200 and 3000 x 0.3 = 900.
    EXPECT_EQ(page->state().picture->size(), QSize(1200, 900));
    // The starting threshold is worked out from the scaled picture, not from the file's full size,
    // and the slider has to show that same value.
    EXPECT_EQ(page->state().threshold, documents::otsuThreshold(*page->state().picture));
    EXPECT_EQ(find<QSlider>(page, "thresholdSlider")->value(), page->state().threshold);
    ASSERT_TRUE(page->state().inkPng);
    QImage ink;
    ASSERT_TRUE(ink.loadFromData(*page->state().inkPng, "PNG"));
    EXPECT_LE(ink.width(), 480);
    EXPECT_LE(ink.height(), 180);
    // The ink keeps its proportions inside the 480 x 180 box, so it need fill only one side, but
    // it must reach at least one of them.
    EXPECT_TRUE(ink.width() == 480 || ink.height() == 180);
    EXPECT_TRUE(find<QWidget>(page, "inkBlock")->isVisible());
    EXPECT_EQ(find<QPushButton>(page, "choosePictureButton")->text(), "Choose another picture");
    EXPECT_EQ(fakes.dialogs.requests.at(0).types, (std::vector<FileTypeGroup>{{"Pictures", {"png", "jpg", "jpeg"}}}));
    EXPECT_TRUE(messages().empty());
    shot(page, "signature_picture");

    // The slider only moves the threshold; letting go finds the ink again. All the way to
    // Lighter finds none in this picture.
    auto* slider = find<QSlider>(page, "thresholdSlider");
    // Stands for the user holding the handle. While it is down, a new value changes the threshold
    // but leaves the earlier ink in place.
    slider->setSliderDown(true);
    slider->setValue(30);
    EXPECT_EQ(page->state().threshold, 30);
    EXPECT_TRUE(page->state().inkPng);
    slider->setSliderDown(false);
    // By the usual luma weights the pen's colour is a grey of about 32. At a threshold of 30 even
    // the stroke is too light to count, so no ink is left and saving is refused below.
    EXPECT_FALSE(page->state().inkPng);
    EXPECT_FALSE(find<documents::ui::InkPreview>(page, "inkPreview")->showsInk());
    find<QPushButton>(page, "saveSignatureButton")->click();
    EXPECT_EQ(messages(), std::vector<std::string>{documents::ui::kChoosePictureFirst});
    clearMessages();
    // The handle is not held now, so setting the value finds the ink at once. 150 lies between the
    // dark stroke and the shadow, which is a grey of about 203.
    slider->setValue(150);
    ASSERT_TRUE(page->state().inkPng);

    // Taken before the save, because the page closes afterwards and its state can no longer be
    // read. What is stored is the PNG as Base64 text.
    const std::string expected = page->state().inkPng->toBase64().toStdString();
    find<QPushButton>(page, "saveSignatureButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return nav.depth() == 1; }));
    EXPECT_EQ(storedSignature(user.id), expected);
    EXPECT_EQ(heldSignature(), expected);
}

TEST_F(SignaturePage, PaperWithoutInkFindsNone)
{
    signInAs("cashier");
    auto* page = openPage();
    page->setUsePicture(true);
    choose(page, writeFile("paper.png", test::encodedPicture(plainPaper(800, 600), "PNG")));
    ASSERT_TRUE(page->state().picture);
    // Small pictures are enlarged as well: 800 x 600 times 1.5 is 1200 x 900.
    EXPECT_EQ(page->state().picture->size(), QSize(1200, 900));
    // A single grey level cannot be split into ink and paper, and 153 is the value expected for
    // that case. The paper, a grey of about 240, is lighter than that, so none of it counts as
    // ink.
    EXPECT_EQ(page->state().threshold, 153); // one grey level
    EXPECT_FALSE(page->state().inkPng);
    EXPECT_FALSE(find<documents::ui::InkPreview>(page, "inkPreview")->showsInk());
    shot(page, "signature_no_ink");
    find<QPushButton>(page, "saveSignatureButton")->click();
    EXPECT_EQ(messages(), std::vector<std::string>{documents::ui::kChoosePictureFirst});
}

TEST_F(SignaturePage, PicturesThatCannotBeUsedLeaveTheEarlierOne)
{
    signIn();
    auto* page = openPage();
    page->setUsePicture(true);
    choose(page, writeFile("good.png", test::encodedPicture(signaturePhoto(600, 300), "PNG")));
    ASSERT_TRUE(page->state().picture);
    // A copy of the picture and its ink, against which the page is compared after each refusal.
    const QImage earlier = *page->state().picture;
    const auto earlierInk = page->state().inkPng;
    ASSERT_TRUE(earlierInk);
    clearMessages();

    const QByteArray jpeg = test::encodedPicture(signaturePhoto(800, 600), "JPEG");
    // 2 x 1024 x 1024 = 2,097,152 bytes is the largest size still read. The filler is no picture,
    // so this case fails as unreadable, which tells it apart from the size refusal one byte later.
    QByteArray exactly(2 * 1024 * 1024, 'x');
    QByteArray justOver(2 * 1024 * 1024 + 1, 'x');
    // 7 MiB and 400 KiB are 7,749,632 bytes; divided by 1,048,576 that is 7.39, shown as 7.4.
    QByteArray sevenMb(7 * 1024 * 1024 + 400 * 1024, 'x');
    struct Case {
        const char* name;
        QByteArray bytes;
        std::string message;
    };
    const std::string unreadable = shell::kPictureUnreadable;
    // The two pictures with claimed sizes are refused for what they declare: at 4 bytes a pixel,
    // 30000 x 30000 would need 3.6 GB of memory. The cut-off ones begin as real pictures and then
    // run out of data, so a valid beginning must not be enough.
    const std::vector<Case> cases{
        {"a text file named .png", "these are words, not a picture", unreadable},
        {"an empty file", QByteArray(), unreadable},
        {"a cut-off JPEG", jpeg.left(jpeg.size() / 2), unreadable},
        {"a cut-off PNG", test::encodedPicture(signaturePhoto(600, 300), "PNG").left(200), unreadable},
        {"a small PNG of 30000 x 30000", test::pngClaiming(30000, 30000), unreadable},
        {"a JPEG claiming 60000 x 60000", test::jpegClaiming(60000, 60000), unreadable},
        // Exactly 2 MiB is read (and is no picture); one byte more is refused unread.
        {"exactly 2 MiB", exactly, unreadable},
        {"one byte over 2 MiB", justOver,
         "That picture is 2.0 MB. Choose one under 2 MB: crop it to just the signature, or take a screenshot of it."},
        {"7.4 MB", sevenMb,
         "That picture is 7.4 MB. Choose one under 2 MB: crop it to just the signature, or take a screenshot of it."},
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a file of its own, and all are named .png whatever they hold, so the
        // outcome depends on the bytes.
        choose(page, writeFile("picture" + std::to_string(++file) + ".png", c.bytes));
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        clearMessages();
        ASSERT_TRUE(page->state().picture);
        EXPECT_EQ(page->state().picture->size(), earlier.size());
        EXPECT_EQ(*page->state().picture, earlier);
        EXPECT_EQ(page->state().inkPng, earlierInk);
        // A refusal must also end the busy state, or the user could not choose another picture.
        EXPECT_FALSE(page->state().busy);
        EXPECT_TRUE(find<QPushButton>(page, "choosePictureButton")->isEnabled());
    }
}

TEST_F(SignaturePage, TheTooLargeMessageShowsOneDecimal)
{
    struct Case {
        std::int64_t bytes;
        const char* size;
    };
    // One MB is 1,048,576 bytes here: 3,670,016 / 1,048,576 is exactly 3.5, and 10,485,760 gives
    // 10.0, where a million bytes to the MB would give 10.5. One byte over the limit still reads
    // "2.0".
    const std::vector<Case> cases{{2'097'153, "2.0"}, {2'202'010, "2.1"}, {10'485'760, "10.0"}, {3'670'016, "3.5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(documents::ui::pictureTooLargeMessage(c.bytes),
                  std::string("That picture is ") + c.size +
                      " MB. Choose one under 2 MB: crop it to just the signature, or take a screenshot of it.");
    }
}

TEST_F(SignaturePage, RemovingStoresNullWithoutAQuestion)
{
    // One stroke of two points in pad space, in the text form that a user's row holds.
    const auto text = documents::drawnSignaturePng({{QPointF(40, 90), QPointF(300, 40)}});
    const db::User user = signIn(text);
    auto* page = openPage();
    EXPECT_TRUE(find<QWidget>(page, "signatureNow")->isVisible());
    EXPECT_FALSE(find<QLabel>(page, "signatureNowPicture")->pixmap().isNull());
    auto* remove = find<QPushButton>(page, "removeSignatureButton");
    ASSERT_TRUE(remove->isVisible());
    shot(page, "signature_now");

    // Drawing hides the stored one.
    drawOnPad(page->pad(), {QPoint(20, 20), QPoint(60, 40)});
    EXPECT_FALSE(find<QWidget>(page, "signatureNow")->isVisible());

    bool settled = false;
    // Removing leaves the page open, so the depth of the navigator cannot tell when the write is
    // done; this signal does.
    QObject::connect(page, &SignatureScreen::writeSettled, [&] { settled = true; });
    remove->click();
    ASSERT_TRUE(pumpUntil([&] { return settled; }));
    EXPECT_EQ(storedSignature(user.id), std::nullopt);
    EXPECT_EQ(heldSignature(), std::nullopt);
    // Removing also drops the stroke drawn a moment ago, so the page is back to an empty pad.
    EXPECT_TRUE(page->state().strokes.empty());
    EXPECT_FALSE(remove->isVisible());
    EXPECT_FALSE(find<QWidget>(page, "signatureNow")->isVisible());
    // The change happens without a message or a file dialog, and the page stays where it is.
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(nav.current(), page);
    EXPECT_TRUE(fakes.dialogs.requests.empty());
}

TEST_F(SignaturePage, ADamagedStoredSignatureShowsAsNone)
{
    QImage photo(60, 30, QImage::Format_RGB32);
    photo.fill(Qt::white);
    // Four kinds of damage: text that is not Base64, Base64 of something that is no picture, a
    // real picture in JPEG instead of PNG, and a PNG that claims a huge size.
    const std::vector<std::string> damaged{
        "%%% not base64 %%%",
        QByteArray("not a picture").toBase64().toStdString(),
        test::encodedPicture(photo, "JPEG").toBase64().toStdString(),
        test::pngClaiming(30000, 30000).toBase64().toStdString(),
    };
    int person = 0;
    for (const auto& text : damaged) {
        SCOPED_TRACE(text.substr(0, 20));
        // As sync would bring it: straight into the row, past saveSignature's checks.
        db::User user = app.addUser("Ada " + std::to_string(++person), "cashier", "1234");
        app.query<bool>([&](sql::Connection& c) {
            db::UsersCompanion set;
            set.signature = std::optional<std::string>(text);
            return c.update(set, "id = ?", {user.id}) == 1;
        });
        // The user object was made before the row was changed, so the damaged text is put into it
        // too; the session then holds the same as the row.
        user.signature = text;
        app.signIn(user);
        auto* page = openPage();
        EXPECT_FALSE(find<QWidget>(page, "signatureNow")->isVisible());
        // It can still be replaced.
        drawOnPad(page->pad(), {QPoint(40, 40), QPoint(200, 60)});
        find<QPushButton>(page, "saveSignatureButton")->click();
        ASSERT_TRUE(pumpUntil([&] { return nav.depth() == 1; }));
        const auto saved = storedSignature(user.id);
        ASSERT_TRUE(saved);
        // The damaged text is gone and what replaced it passes the check for a proper signature.
        EXPECT_TRUE(documents::isSignatureText(*saved));
        clearMessages();
    }
}

TEST_F(SignaturePage, AFailedSaveSaysWhyAndTheScreenStays)
{
    struct Case {
        const char* name;
        std::function<void(test::AppFixture&, const db::User&)> breakIt;
        std::string reasonPart;
    };
    // The order matters: the second case has to take away the trigger left by the first, because
    // that trigger would refuse its own update of the row as well.
    const std::vector<Case> cases{
        {"the database refuses",
         [](test::AppFixture& app, const db::User&) {
             app.query<bool>([](sql::Connection& c) {
                 // Fires before an update of any user row and aborts the statement. Its text,
                 // 'disk full', has to come through to the message on the screen.
                 c.execute("CREATE TEMP TRIGGER refuse_signature BEFORE UPDATE ON main.users "
                           "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
                 return true;
             });
         },
         "disk full"},
        {"the staff row was removed elsewhere",
         [](test::AppFixture& app, const db::User& user) {
             app.query<bool>([&](sql::Connection& c) {
                 c.execute("DROP TRIGGER IF EXISTS temp.refuse_signature");
                 db::UsersCompanion gone;
                 // The row is only marked as deleted, so storedSignature can still find it
                 // afterwards. The save, however, must treat it as gone.
                 gone.deletedAt = std::optional<sql::DateTime>(c.now());
                 return c.update(gone, "id = ?", {user.id}) == 1;
             });
         },
         documents::kStaffRowGone},
    };
    // One user serves both cases, which works because neither save changes the row's signature or
    // the session's copy.
    const db::User user = signIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* page = openPage();
        drawOnPad(page->pad(), {QPoint(40, 40), QPoint(200, 60)});
        // Broken only after the page is open and drawn on, so that the failure happens in the save
        // and not in the loading.
        c.breakIt(app, user);
        bool settled = false;
        QObject::connect(page, &SignatureScreen::writeSettled, [&] { settled = true; });
        find<QPushButton>(page, "saveSignatureButton")->click();
        ASSERT_TRUE(pumpUntil([&] { return settled; }));
        const auto shown = messages();
        ASSERT_EQ(shown.size(), 1u);
        // rfind with position 0 looks only at the start, so this checks that the message begins
        // with the fixed text; the reason may follow anywhere after it.
        EXPECT_EQ(shown[0].rfind(documents::ui::kSignatureNotSaved, 0), 0u) << shown[0];
        EXPECT_NE(shown[0].find(c.reasonPart), std::string::npos) << shown[0];
        clearMessages();
        // Still open, with the drawing, and ready to try again.
        EXPECT_EQ(nav.current(), page);
        // The stroke and the enabled button together let the user try again without drawing anew.
        EXPECT_EQ(page->state().strokes.size(), 1u);
        EXPECT_TRUE(find<QPushButton>(page, "saveSignatureButton")->isEnabled());
        EXPECT_EQ(storedSignature(user.id), std::nullopt);
        EXPECT_EQ(heldSignature(), std::nullopt);
        nav.pop();
        ASSERT_TRUE(pumpUntil([&] { return nav.depth() == 1; }));
    }
}

TEST_F(SignaturePage, EveryoneFindsItInTheMoreMenu)
{
    shell::ui::ScreenRegistry registry;
    documents::ui::registerDocumentScreens(registry);
    for (const char* role : {"cashier", "manager", "owner", "trainee"}) {
        SCOPED_TRACE(role);
        // Exists only in memory and is never signed in; the menu entries are worked out from the
        // object passed to the registry.
        db::User user;
        user.name = "Sam";
        user.role = role;
        user.active = true;
        const auto entries = registry.moreEntriesFor(user);
        // Searched by id, so the entry's place in the menu does not matter.
        const auto it = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.id == "my_signature"; });
        ASSERT_NE(it, entries.end());
        EXPECT_EQ(it->title, "My signature");
        EXPECT_EQ(it->subtitle, "Printed on the invoices and receipts you give out");
        EXPECT_EQ(it->icon, "draw");
        // Made from the entry's own page id, which shows that the menu leads to the right screen.
        // The page has no parent here, so it is deleted by hand.
        QWidget* page = registry.makePage(it->pageId, {app.container, user, registry, {}});
        EXPECT_NE(qobject_cast<SignatureScreen*>(page), nullptr);
        delete page;
    }
}

TEST_F(SignaturePage, BothModesInBothThemes)
{
    const auto text = documents::drawnSignaturePng({{QPointF(40, 120), QPointF(140, 40), QPointF(260, 130), QPointF(420, 60)}});
    signIn(text);
    // Encoded once and written out in both rounds, so the two themes show the same picture.
    const QByteArray photo = test::encodedPicture(signaturePhoto(1600, 900), "JPEG");
    test::inBothThemes([&](bool dark) {
        auto* page = openPage();
        // Drawing comes first and the switch to picture mode afterwards, on the same page, so the
        // second picture also covers a change of mode with a stroke already on the pad.
        drawOnPad(page->pad(), {QPoint(40, 100), QPoint(120, 40), QPoint(220, 110), QPoint(330, 50)});
        shot(page, dark ? "signature_draw_dark" : "signature_draw_light");
        page->setUsePicture(true);
        choose(page, writeFile(dark ? "dark.jpg" : "light.jpg", photo));
        EXPECT_TRUE(page->state().inkPng);
        shot(page, dark ? "signature_picture_dark" : "signature_picture_light");
        // The page is closed before the next theme begins, so each round opens its own. A failed
        // ASSERT here leaves only the lambda, not the whole test.
        nav.pop();
        ASSERT_TRUE(pumpUntil([&] { return nav.depth() == 1; }));
    });
}

} // namespace

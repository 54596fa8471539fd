/*
 * Follows a shop logo from picture bytes to the text kept in the settings. The first tests decode
 * and scale pictures, turn them into text and back, and refuse unreadable or oversized input while
 * watching the process's peak memory. The fixture tests then store and remove the logo through a
 * database as different users, and check that a refused change leaves the stored text alone. Most
 * pictures have a dark top left quarter, so a result can be checked by sampling two points.
 */
#include "shell/shop_logo.h"

#include "database/settings_store.h"
#include "shell/permissions.h"
#include "support/app_fixture.h"
#include "support/picture_files.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <fstream>

namespace vp {
namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    return test::encodedPicture(image, format);
}

// A picture with a dark square in its top left quarter, opaque or, with `clear`, transparent
// outside the square.
QImage picture(int width, int height, bool clear = false)
{
    // The format has an alpha channel in both cases, so the same code can draw the transparent
    // variant.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(clear ? QColor(0, 0, 0, 0) : QColor(Qt::white));
    // The painter is a temporary that ends with this statement, so painting is finished and the
    // image released before it is returned.
    QPainter(&image).fillRect(0, 0, width / 2, height / 2, QColor(20, 40, 160));
    return image;
}

using test::jpegClaiming;
using test::pngClaiming;

// VmHWM is the highest resident memory of the process so far, in kB, and does not fall when memory
// is freed. A difference of two readings therefore shows even a short peak, provided it rises
// above all earlier ones. Where the entry cannot be read the result is 0.
long peakMemoryKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

TEST(DecodePicture, ScalesToTheWidthKeepingTheShape)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        int width;
        QSize expected;
    };
    // The height follows from the width: 3 × 360 / 7 is 154.3 and gives 154. The height has no
    // bound at the width, so 300 × 900 becomes 360 × 1080.
    const std::vector<Case> cases{
        {"a 2000 × 1000 JPEG is reduced", encoded(picture(2000, 1000), "JPEG"), 360, {360, 180}},
        {"a 100 × 50 PNG is enlarged", encoded(picture(100, 50), "PNG"), 360, {360, 180}},
        {"a tall one", encoded(picture(300, 900), "PNG"), 360, {360, 1080}},
        {"a signature width", encoded(picture(600, 200), "JPEG"), 1200, {1200, 400}},
        {"an odd height rounds", encoded(picture(7, 3), "PNG"), 360, {360, 154}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage out = shell::decodePicture(c.bytes, c.width);
        EXPECT_EQ(out.size(), c.expected);
        // The dark square is still in the top left quarter, white elsewhere.
        const QColor inside = out.pixelColor(out.width() / 4, out.height() / 4);
        const QColor outside = out.pixelColor(out.width() * 3 / 4, out.height() * 3 / 4);
        // JPEG and scaling shift colours a little, so the checks are loose: the square is drawn
        // with blue 120 above red, and 80 is enough.
        EXPECT_GT(inside.blue(), inside.red() + 80);
        EXPECT_GT(outside.red(), 230);
    }
}

TEST(DecodePicture, TransparencyIsKeptThroughThePng)
{
    const QImage out = shell::decodePicture(encoded(picture(100, 50, true), "PNG"), 360);
    ASSERT_TRUE(out.hasAlphaChannel());
    const auto back = shell::pictureFromText(shell::pictureText(out));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), QSize(360, 180));
    // In the 360 × 180 result the square covers 180 × 90, so this point lies in the transparent
    // part and the next one inside the square.
    EXPECT_EQ(back->pixelColor(300, 150).alpha(), 0);
    EXPECT_EQ(back->pixelColor(40, 40).alpha(), 255);
}

TEST(DecodePicture, WhatIsNoReadablePictureIsRefusedWithinBoundedMemory)
{
    const QByteArray png = encoded(picture(400, 300), "PNG");
    const QByteArray jpeg = encoded(picture(400, 300), "JPEG");
    // The sliver has only 120000 pixels itself, but scaling its width from 2 to 360 would make it
    // 10.8 million rows high. The size after scaling has to be limited too, not just the claimed
    // one.
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"empty", {}},
        {"a text", "Hello, this is no picture at all.\n"},
        {"a PNG signature and nothing else", png.left(8)},
        {"a PNG cut off half way", png.left(png.size() / 2)},
        {"a JPEG cut off half way", jpeg.left(jpeg.size() / 2)},
        {"a PNG claiming 30000 × 30000", pngClaiming(30000, 30000)},
        {"a JPEG claiming 30000 × 30000", jpegClaiming(30000, 30000)},
        {"a sliver that would be 10 million pixels tall", pngClaiming(2, 60000)},
        {"a BMP: not one of the two formats", encoded(picture(20, 20), "BMP")},
    };
    // Read after the test pictures have been built, so their own memory is already part of the
    // starting figure.
    const long before = peakMemoryKb();
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        try {
            shell::decodePicture(bytes, 360);
            ADD_FAILURE() << "read";
        } catch (const shell::PictureError& e) {
            // Every case gives the same message, whatever made the picture unreadable.
            EXPECT_STREQ(e.what(), "That picture could not be opened. Try a PNG or JPG.");
        }
    }
    // Nothing near the size the huge ones claim was ever held.
    EXPECT_LT(peakMemoryKb() - before, 100 * 1024);
}

TEST(ReadPictureFile, ALargeOrMissingFileIsNotRead)
{
    test::TempDir tmp;
    const std::string huge = tmp.file("huge.png");
    {
        QFile file(QString::fromStdString(huge));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(100LL * 1024 * 1024)); // 100 MB, sparse
    }
    const long before = peakMemoryKb();
    EXPECT_THROW(shell::readPictureFile(huge), shell::PictureError);
    // Growth under 20 MB for a file of 100 MB means it was refused without being loaded whole.
    EXPECT_LT(peakMemoryKb() - before, 20 * 1024);
    EXPECT_THROW(shell::readPictureFile(tmp.file("absent.png")), shell::PictureError);

    const std::string text = tmp.file("notes.png");
    {
        // The file is closed and flushed when the block ends, before the code under test opens it.
        QFile file(QString::fromStdString(text));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("shopping list\n");
    }
    // The name ends in .png but the content is text, so the refusal has to come from the content.
    EXPECT_THROW(shell::logoTextFromFile(text), shell::PictureError);

    const std::string good = tmp.file("logo.jpg");
    {
        QFile file(QString::fromStdString(good));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encoded(picture(2000, 1000), "JPEG"));
    }
    const auto logo = shell::pictureFromText(shell::logoTextFromFile(good));
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->size(), QSize(360, 180));
}

TEST(PictureFromText, ADamagedTextIsNoPicture)
{
    const std::string png = encoded(picture(8, 8), "PNG").toBase64().toStdString();
    EXPECT_TRUE(shell::pictureFromText(png));
    // The texts fail at different steps: the first three are empty or not proper base64, while the
    // last decodes well but holds no picture.
    for (const std::string& text : {std::string(), std::string("not base64 !!"), png.substr(0, png.size() / 2) + "*",
                                   QByteArray("plain words").toBase64().toStdString()})
        EXPECT_FALSE(shell::pictureFromText(text)) << text;
}

class ShopLogo : public ::testing::Test {
protected:
    // No value means the setting has no row, which differs from the empty text that stays after a
    // removal.
    std::optional<std::string> stored()
    {
        return app.query<std::optional<std::string>>(
            [](sql::Connection& c) { return db::readSetting(c, "shop_logo"); });
    }
    // app.query needs a result, so a job without one returns a dummy 0. An exception from the job
    // comes out of this call, which the refusal checks rely on.
    void run(std::function<void(sql::Connection&)> job)
    {
        app.query<int>([&](sql::Connection& c) {
            job(c);
            return 0;
        });
    }
    test::AppFixture app;
    const std::string logo = encoded(picture(360, 180), "PNG").toBase64().toStdString();
};

TEST_F(ShopLogo, TheOwnerStoresAndRemovesIt)
{
    const auto owner = app.addUser("Ada", "owner", "1234");
    run([&](sql::Connection& c) { shell::storeShopLogo(c, owner, logo); });
    EXPECT_EQ(stored(), logo);
    run([&](sql::Connection& c) { shell::removeShopLogo(c, owner); });
    // Removing the logo leaves an empty text in the setting.
    EXPECT_EQ(stored(), "");
}

TEST_F(ShopLogo, NobodyElseChangesItAndTheOldLogoStays)
{
    const auto owner = app.addUser("Ada", "owner", "1234");
    // A logo has to be in place first, so that the last check can tell a refused change from one
    // that went through.
    run([&](sql::Connection& c) { shell::storeShopLogo(c, owner, logo); });
    // The former owner still has the owner role but is added with false as the last argument, so
    // the role alone must not be enough.
    const std::vector<std::pair<const char*, std::optional<db::User>>> refused{
        {"cashier", app.addUser("Cas", "cashier", "2222")},
        {"manager", app.addUser("Max", "manager", "3333")},
        {"former owner", app.addUser("Old", "owner", "4444", false)},
        {"nobody", std::nullopt},
    };
    for (const auto& [who, actor] : refused) {
        SCOPED_TRACE(who);
        try {
            run([&](sql::Connection& c) { shell::removeShopLogo(c, actor); });
            ADD_FAILURE() << "removed";
        } catch (const shell::PermissionError& e) {
            EXPECT_STREQ(e.what(), "Only the owner can change the shop settings.");
        }
        EXPECT_THROW(run([&](sql::Connection& c) { shell::storeShopLogo(c, actor, logo); }), shell::PermissionError);
    }
    // The owner is allowed to change the logo, so this refusal is about the text itself and has a
    // different exception type.
    EXPECT_THROW(run([&](sql::Connection& c) { shell::storeShopLogo(c, owner, "bm90IGEgcGljdHVyZQ=="); }),
                 std::invalid_argument);
    // One comparison at the end covers the four refused removals, the four refused stores and the
    // rejected text.
    EXPECT_EQ(stored(), logo);
}

} // namespace
} // namespace vp

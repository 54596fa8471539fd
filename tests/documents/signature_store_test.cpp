// Storing a staff signature in the signed-in user's own row, and what documents make of
// stored signature texts, good and damaged.

#include "documents/document_pdf.h"
#include "documents/document_settings.h"
#include "documents/order_samples.h"
#include "documents/pdf_reader.h"
#include "documents/signature_store.h"
#include "documents/signature_strokes.h"
#include "shell/country_currency.h"
#include "support/app_fixture.h"
#include "support/keep_currency_and_country.h"
#include "support/picture_files.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::documents;

std::string base64Of(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }

// Leaves one opaque black pixel on a transparent canvas, so the picture is a real PNG whose size
// is the only thing the callers vary: 480 x 180 is accepted, 481 x 10 is not.
std::string pngText(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels. Filling it makes two calls with the same size give
    // the same text, which the last check of RefusesWithoutWriting relies on.
    image.fill(Qt::transparent);
    image.setPixel(0, 0, qRgba(0, 0, 0, 255));
    return base64Of(test::encodedPicture(image, "PNG"));
}

std::string drawnText()
{
    const auto text = drawnSignaturePng({{QPointF(20, 90), QPointF(200, 60)}});
    EXPECT_TRUE(text);
    // A fatal assertion can't be used in a function that returns a value, so a failed drawing is
    // recorded above and the test goes on with an empty text.
    return text.value_or("");
}

class SignatureStore : public ::testing::Test {
protected:
    // Reads the column afresh by id, so a test sees what the table holds and not just what
    // saveSignature returned. It finds a row marked as deleted too, which the refusal test needs.
    std::optional<std::string> storedSignature(const std::string& userId)
    {
        return app.query<std::optional<std::string>>([userId](sql::Connection& c) {
            return c.selectOne<db::User>("WHERE id = ?", {userId}).value().signature;
        });
    }
    db::User storedRow(const std::string& userId)
    {
        return app.query<db::User>([userId](sql::Connection& c) { return c.selectOne<db::User>("WHERE id = ?", {userId}).value(); });
    }
    db::User save(const std::optional<db::User>& signedIn, const std::optional<std::string>& text)
    {
        return app.query<db::User>([&](sql::Connection& c) { return saveSignature(c, signedIn, text); });
    }

    test::AppFixture app;
};

TEST_F(SignatureStore, WritesOnlyTheSignedInUsersRow)
{
    const db::User ada = app.addUser("Ada", "cashier", "1234");
    db::User bisi = app.addUser("Bisi", "owner", "5678");
    const std::string bisiSignature = pngText(10, 10);
    save(bisi, bisiSignature);
    // Taken after Bisi's own save, so a later difference in signature or time can only come from
    // Ada's saves.
    const db::User bisiBefore = storedRow(bisi.id);

    // Without this minute the new updatedAt could equal the old one, and a stray write to Bisi's
    // row would not show in its time.
    app.clock.advance(60'000);
    const std::string text = drawnText();
    const db::User stored = save(ada, text);
    EXPECT_EQ(stored.id, ada.id);
    EXPECT_EQ(stored.signature, text);
    EXPECT_EQ(storedSignature(ada.id), text);
    EXPECT_EQ(stored.updatedAt.seconds(), app.clock.nowMs() / 1000);
    // The other person's row, signature and time alike, is as it was.
    const db::User bisiAfter = storedRow(bisi.id);
    EXPECT_EQ(bisiAfter.signature, bisiSignature);
    EXPECT_EQ(bisiAfter.updatedAt, bisiBefore.updatedAt);

    // Removing is NULL, not an empty text, and again only for the one signed in.
    app.clock.advance(60'000);
    const db::User removed = save(ada, std::nullopt);
    EXPECT_EQ(removed.signature, std::nullopt);
    EXPECT_EQ(storedSignature(ada.id), std::nullopt);
    EXPECT_EQ(removed.updatedAt.seconds(), app.clock.nowMs() / 1000);
    EXPECT_EQ(storedSignature(bisi.id), bisiSignature);
    // The name, role and PIN of the row are untouched.
    EXPECT_EQ(removed.name, "Ada");
    EXPECT_EQ(removed.role, "cashier");
    EXPECT_EQ(removed.pinHash, ada.pinHash);
}

TEST_F(SignatureStore, RefusesWithoutWriting)
{
    const db::User ada = app.addUser("Ada", "cashier", "1234");
    // A signature is in place first, so a refused save that cleared or replaced it would be seen.
    const std::string before = pngText(20, 10);
    save(ada, before);
    db::User gone = app.addUser("Gone", "cashier", "4321");
    // The row is only marked as deleted and stays in the table. gone keeps its values from before
    // the mark, so the refusal has to come from the stored row.
    app.query<bool>([&](sql::Connection& c) {
        db::UsersCompanion remove;
        remove.deletedAt = std::optional<sql::DateTime>(c.now());
        return c.update(remove, "id = ?", {gone.id}) == 1;
    });
    QImage photo(30, 20, QImage::Format_RGB32);
    photo.fill(Qt::white);

    struct Case {
        const char* name;
        std::optional<db::User> signedIn;
        std::optional<std::string> text;
        std::string message;
    };
    // 481 x 10 and 10 x 181 each break one limit and keep the other, so both limits are tested
    // alone. The first 60 bytes of a PNG still hold its 8-byte mark and 25-byte header chunk, so
    // the cut-off one states a good size and only its later data is incomplete.
    const std::vector<Case> cases{
        {"nobody signed in", std::nullopt, drawnText(), kSignInFirst},
        {"a deleted staff row", gone, drawnText(), kStaffRowGone},
        {"not Base64", ada, "%%% not base64 %%%", kNotASignaturePicture},
        {"Base64 of text", ada, base64Of("just some words"), kNotASignaturePicture},
        {"a JPEG", ada, base64Of(test::encodedPicture(photo, "JPEG")), kNotASignaturePicture},
        {"a cut-off PNG", ada, base64Of(QByteArray::fromBase64(QByteArray::fromStdString(drawnText())).left(60)),
         kNotASignaturePicture},
        {"wider than a signature", ada, pngText(481, 10), kNotASignaturePicture},
        {"taller than a signature", ada, pngText(10, 181), kNotASignaturePicture},
        {"empty text", ada, "", kNotASignaturePicture},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            save(c.signedIn, c.text);
            // Reached only when save returned normally. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << "stored";
        } catch (const SignatureError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        // Both rows are read again after each case, so a write before the refusal shows under that
        // case's name.
        EXPECT_EQ(storedSignature(ada.id), before);
        EXPECT_EQ(storedSignature(gone.id), std::nullopt);
    }
    // The largest size is taken.
    EXPECT_EQ(save(ada, pngText(480, 180)).signature, pngText(480, 180));
}

TEST(SignatureText, OnlyPngPicturesOfSignatureSize)
{
    QImage photo(30, 20, QImage::Format_RGB32);
    photo.fill(Qt::white);
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    // These are the size and format rules without a database. At four bytes a pixel, a 30000 x
    // 30000 picture would take 3.6 billion bytes once decoded, so such a claim has to be refused.
    const std::vector<Case> cases{
        {"drawn", drawnText(), true},
        {"small", pngText(1, 1), true},
        {"largest", pngText(480, 180), true},
        {"too wide", pngText(481, 180), false},
        {"JPEG", base64Of(test::encodedPicture(photo, "JPEG")), false},
        {"huge claim", base64Of(test::pngClaiming(30000, 30000)), false},
        {"not base64", "@@@", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSignatureText(c.text), c.accepted);
    }
}

// ---- the documents' side: a damaged signature (synced from elsewhere) prints as none

class SignatureOnDocuments : public ::testing::Test {
protected:
    // Members are built before this body runs, so keep exists before the process-wide currency and
    // country change.
    SignatureOnDocuments()
    {
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        shell::setCurrentCountry(shell::findCountry("NG"));
    }

    test::PdfReader invoiceFor(const std::optional<std::string>& signature)
    {
        db::User user;
        user.name = "Bisi";
        user.signature = signature;
        const DocumentSettings settings = readDocumentSettings({{"paper", "roll80"}}, user);
        return test::PdfReader(buildDocumentPdf(test::walkInOrder(), settings, false, clock));
    }

    // The invoice as a file in the folder named by VP_DIALOG_SHOTS, when it is set, to look at.
    void savePdf(const std::optional<std::string>& signature, const std::string& name)
    {
        const QByteArray folder = qgetenv("VP_DIALOG_SHOTS");
        if (folder.isEmpty())
            return;
        db::User user;
        user.name = "Bisi";
        user.signature = signature;
        QDir().mkpath(QString::fromLocal8Bit(folder));
        QFile file(QString::fromLocal8Bit(folder) + "/" + QString::fromStdString(name) + ".pdf");
        // On failure this leaves savePdf only; the calling test carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(buildDocumentPdf(test::walkInOrder(), readDocumentSettings({{"paper", "roll80"}}, user), false, clock));
    }

    test::KeepCurrencyAndCountry keep;
    ManualClock clock{test::documentsNowMs()};
};

TEST_F(SignatureOnDocuments, AGoodSignatureIsPrintedAndADamagedOneLeftOut)
{
    QImage photo(300, 100, QImage::Format_RGB32);
    photo.fill(Qt::white);
    struct Case {
        const char* name;
        std::optional<std::string> signature;
        int pictures;
    };
    const std::vector<Case> cases{
        {"drawn", drawnText(), 1},
        {"none", std::nullopt, 0},
        {"empty", "", 0},
        {"not Base64", "%%% not base64 %%%", 0},
        {"Base64 of text", base64Of("this is not a picture"), 0},
        {"a JPEG", base64Of(test::encodedPicture(photo, "JPEG")), 0},
        {"a cut-off PNG", base64Of(QByteArray::fromBase64(QByteArray::fromStdString(drawnText())).left(60)), 0},
        {"a PNG claiming 30000 x 30000", base64Of(test::pngClaiming(30000, 30000)), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::PdfReader pdf = invoiceFor(c.signature);
        EXPECT_EQ(pdf.images(), c.pictures);
        // The cases without a picture share one file name, so each overwrites the one before:
        // eight cases leave two files.
        savePdf(c.signature, std::string("invoice_signature_") + (c.pictures ? "printed" : "left_out"));
        // The issuer's name must print whether or not the signature does. simplified() turns line
        // breaks into spaces, so a wrapped name still matches.
        EXPECT_TRUE(pdf.text().simplified().contains("Issued by Bisi"));
    }
}

TEST(SignatureOnDocumentSettings, OnlyAPngReachesTheDocuments)
{
    QImage photo(30, 20, QImage::Format_RGB32);
    photo.fill(Qt::white);
    db::User user;
    user.name = "Bisi";
    user.signature = base64Of(test::encodedPicture(photo, "JPEG"));
    EXPECT_EQ(readDocumentSettings({}, user).userSignature, std::nullopt);
    user.signature = drawnText();
    // The settings carry the decoded PNG bytes, while the user row holds Base64.
    EXPECT_EQ(readDocumentSettings({}, user).userSignature,
              QByteArray::fromBase64(QByteArray::fromStdString(*user.signature)));
}

} // namespace

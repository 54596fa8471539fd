/*
 * Checks sharing a file by saving a copy through a dialog. shareFile looks for the source, asks
 * for a place under the file's own name and copies it there; it answers true once saved, false
 * when cancelled, and throws when a step fails. The fake dialog replays answers queued beforehand
 * and records the requests, while the files are real ones in a temporary folder.
 */
#include "platform/share.h"

#include "support/fake_file_dialogs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>
#include <string>

namespace vp {
namespace {

using Answer = test::FakeFileDialogs::Answer;

class SaveDialogShareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = tmp.file("Shop-Receipt-A-12.pdf");
        write(source, "%PDF-1.4 receipt");
    }

    static void write(const std::string& path, const QByteArray& bytes)
    {
        QFile f(QString::fromStdString(path));
        // ASSERT_TRUE returns from this helper only, so the calling test goes on after a failed
        // open.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty, so a comparison with the expected text fails
    // without a check of its own.
    static QByteArray read(const std::string& path)
    {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    test::TempDir tmp;
    std::shared_ptr<test::FakeFileDialogs> dialogs = std::make_shared<test::FakeFileDialogs>();
    // Has to stay below dialogs: members are initialised in the order they are declared, and share
    // is built from that pointer.
    SaveDialogShare share{dialogs};
    std::string source;
};

TEST_F(SaveDialogShareTest, AsksWhereUnderTheFilesOwnNameAndCopiesItThere)
{
    const std::string target = tmp.file("chosen.pdf");
    dialogs->answers.push_back(Answer::choose(target));
    EXPECT_TRUE(test::await(share.shareFile(source, "Your receipt from Shop")));

    ASSERT_EQ(dialogs->requests.size(), 1u);
    const auto& asked = dialogs->requests[0];
    EXPECT_EQ(asked.kind, test::FakeFileDialogs::Kind::saveFile);
    EXPECT_EQ(asked.suggestedName, "Shop-Receipt-A-12.pdf");
    EXPECT_EQ(asked.title, "Save Shop-Receipt-A-12.pdf");
    EXPECT_EQ(asked.types, (std::vector<FileTypeGroup>{{"PDF file", {"pdf"}}}));
    EXPECT_EQ(read(target), "%PDF-1.4 receipt");
    EXPECT_EQ(read(source), "%PDF-1.4 receipt");
}

TEST_F(SaveDialogShareTest, ReplacesAnOlderFileAndLeavesNoTemporaryOneBehind)
{
    const std::string target = tmp.file("old.pdf");
    write(target, "an older and longer file that must go");
    dialogs->answers.push_back(Answer::choose(target));
    EXPECT_TRUE(test::await(share.shareFile(source, "")));
    EXPECT_EQ(read(target), "%PDF-1.4 receipt");
    // The two files are the source and the target. Hidden ones are listed as well, because a
    // temporary file may have a name that starts with a dot.
    EXPECT_EQ(QDir(QString::fromStdString(tmp.path())).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << QDir(QString::fromStdString(tmp.path())).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();
}

TEST_F(SaveDialogShareTest, CancellingSavesNothing)
{
    dialogs->answers.push_back(Answer::cancel());
    EXPECT_FALSE(test::await(share.shareFile(source, "text")));
    EXPECT_EQ(QDir(QString::fromStdString(tmp.path())).entryList(QDir::Files).size(), 1);
}

TEST_F(SaveDialogShareTest, SavingOntoItselfKeepsTheFile)
{
    // Opening the target for writing before the source has been read would empty the only copy.
    dialogs->answers.push_back(Answer::choose(source));
    EXPECT_TRUE(test::await(share.shareFile(source, "")));
    EXPECT_EQ(read(source), "%PDF-1.4 receipt");
}

TEST_F(SaveDialogShareTest, FailuresNameTheFile)
{
    struct Case {
        std::string name;
        std::string path;         // shared
        std::optional<Answer> answer;
        std::string message;      // a part of the error
        std::size_t dialogsShown;
    };
    // A missing source is found before the user is asked, hence no dialog. A folder that is not
    // there can only show once a place has been chosen.
    const std::vector<Case> cases{
        {"missing source", tmp.file("gone.pdf"), std::nullopt, "gone.pdf: the file is not there", 0},
        {"folder that is not there", source, Answer::choose(tmp.file("no/such/folder/r.pdf")), "Could not save", 1},
        {"dialog fails", source, Answer::fail("The dialog could not be shown"), "The dialog could not be shown", 1},
    };
    for (const auto& c : cases) {
        // A new fake for each case keeps queued answers and recorded requests from carrying over
        // into the dialog count.
        auto fresh = std::make_shared<test::FakeFileDialogs>();
        if (c.answer)
            fresh->answers.push_back(*c.answer);
        SaveDialogShare s(fresh);
        try {
            test::await(s.shareFile(c.path, ""));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_EQ(fresh->requests.size(), c.dialogsShown) << c.name;
    }
}

TEST_F(SaveDialogShareTest, AFileWithoutAPlainExtensionIsOfferedWithoutTypes)
{
    // One name has no dot, the other has a hyphen in the part after its last dot, so neither
    // yields a type to offer.
    for (const std::string name : {"vostrapine-log", "notes.v1-final"}) {
        const std::string path = tmp.file(name);
        write(path, "x");
        auto fresh = std::make_shared<test::FakeFileDialogs>();
        SaveDialogShare s(fresh);
        // No answer is queued, and the fake then behaves like a cancelled dialog; the request is
        // recorded all the same.
        EXPECT_FALSE(test::await(s.shareFile(path, "")));
        ASSERT_EQ(fresh->requests.size(), 1u) << name;
        EXPECT_TRUE(fresh->requests[0].types.empty()) << name;
        EXPECT_EQ(fresh->requests[0].suggestedName, name);
    }
}

} // namespace
} // namespace vp

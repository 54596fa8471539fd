/*
 * Drives the Qt file dialogs through the object that opens them and takes the answers from
 * futures. A test usually starts a dialog, pumps events until it is visible, then accepts, rejects
 * or destroys it and awaits the future, which holds a path or nullopt. The fixture supplies the
 * parent widget through a callback and a temporary folder for the chosen file.
 */
#include "platform/ui/widget_file_dialogs.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

#include <memory>
#include <string>

namespace vp {
namespace {

using test::pumpUntil;

// The real dialogs, offscreen (Qt's own dialog): each opens without blocking, over the widget
// the program names, and answers through the future.
class WidgetFileDialogsTest : public ::testing::Test {
protected:
    // The dialog on screen; closed ones may still wait for their deletion.
    QFileDialog* openDialog()
    {
        // Stays null if no dialog becomes visible before pumpUntil gives up, so callers assert on
        // the result before using it.
        QFileDialog* found = nullptr;
        pumpUntil([&] {
            for (auto* d : parent->findChildren<QFileDialog*>("fileDialog"))
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        });
        return found;
    }

    std::unique_ptr<QWidget> parent = std::make_unique<QWidget>();
    // The lambda looks at parent when it is called and keeps no pointer of its own, so it gives
    // null once a test has reset parent.
    WidgetFileDialogs dialogs{[this] { return parent.get(); }};
    test::TempDir tmp;
};

TEST_F(WidgetFileDialogsTest, SaveOpensWithoutBlockingAndGivesTheChosenPath)
{
    parent->show();
    auto future = dialogs.saveFile("Save as", {{"Spreadsheet (CSV)", {"csv"}}}, "prices.csv");
    EXPECT_FALSE(future.isFinished()) << "the call returns while the dialog is open";
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Save as");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // The single type supplies both this filter and the default suffix, which Qt adds to a name
    // typed without one.
    EXPECT_EQ(dialog->nameFilters(), QStringList{"Spreadsheet (CSV) (*.csv)"});
    EXPECT_EQ(dialog->defaultSuffix(), "csv");
    EXPECT_TRUE(dialog->windowModality() != Qt::NonModal);
    ASSERT_FALSE(dialog->selectedFiles().isEmpty());
    EXPECT_TRUE(dialog->selectedFiles().front().endsWith("/prices.csv")) << dialog->selectedFiles().front().toStdString();

    const QString target = QString::fromStdString(tmp.file("export.csv"));
    dialog->setDirectory(QString::fromStdString(tmp.path()));
    dialog->selectFile(target);
    // A QPointer turns null when its object is destroyed, so the deletion can be seen without
    // touching a dangling pointer.
    QPointer<QFileDialog> watched = dialog;
    static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it; the OK button calls it
    EXPECT_EQ(test::await(future), std::optional<std::string>(target.toStdString()));
    EXPECT_TRUE(pumpUntil([&] {
        // Qt does not carry out deferred deletions in a plain processEvents call outside a running
        // event loop, so they are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return watched.isNull();
    })) << "a closed dialog is deleted";
}

TEST_F(WidgetFileDialogsTest, CancelOrAParentThatGoesAwayGiveNone)
{
    parent->show();
    auto cancelled = dialogs.openFile("Open", {{"Spreadsheet (CSV)", {"csv"}}});
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    dialog->reject();
    EXPECT_EQ(test::await(cancelled), std::nullopt);

    auto orphaned = dialogs.chooseFolder("Choose the backup folder", "Use this folder");
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Use this folder");
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    // The dialog is destroyed as a child of parent, with neither accept nor reject called. The
    // future must finish all the same.
    parent.reset();
    EXPECT_EQ(test::await(orphaned), std::nullopt);
}

TEST_F(WidgetFileDialogsTest, AFaultyTypeListFailsWithoutADialog)
{
    auto future = dialogs.saveFile("Save as", {{"Anything", {"*"}}}, "x");
    // saveFile itself returns normally; the error is kept in the future and thrown on await.
    EXPECT_THROW(test::await(future), std::invalid_argument);
    EXPECT_EQ(parent->findChild<QFileDialog*>(), nullptr);
}

TEST_F(WidgetFileDialogsTest, NoParentStillOpensADialog)
{
    WidgetFileDialogs parentless;
    auto future = parentless.chooseFolder("Choose");
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        // Without a parent the dialog is a top-level window that findChildren on the fixture's
        // widget would miss, so the application's windows are searched.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                dialog = d;
        return dialog != nullptr;
    }));
    dialog->reject();
    EXPECT_EQ(test::await(future), std::nullopt);
}

} // namespace
} // namespace vp

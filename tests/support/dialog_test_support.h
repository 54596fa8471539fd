#pragma once

// What the dialog tests share: a window to open dialogs over, a recorder for a dialog's one
// answer, and a look at a dialog as drawn (nothing cut off, a picture when asked for).

#include "kit/theme.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace vp::test {

// A window on screen for a dialog to open over, as a page would be.
struct DialogHost {
    DialogHost()
    {
        window.resize(900, 700);
        window.show();
        pumpEvents(10);
    }
    // The visible dialog of that name, or null.
    template <class T = QDialog>
    T* dialog(const char* name)
    {
        for (auto* d : window.findChildren<T*>(name))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    QWidget window;
};

// The answers a dialog gave through its callback.
template <class T>
struct Answers {
    std::function<void(std::optional<T>)> callback()
    {
        return [this](std::optional<T> v) {
            ++calls;
            last = std::move(v);
        };
    }
    int calls = 0;
    std::optional<T> last;
};

// Labels and buttons that show less than their text: a one-line text wider than its label,
// a wrapped text taller than its label, a button narrower than its text.
inline std::vector<std::string> clippedTexts(QWidget* dialog)
{
    std::vector<std::string> out;
    for (QLabel* l : dialog->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(dialog) || l->text().isEmpty())
            continue;
        const bool clipped = l->wordWrap() ? l->heightForWidth(l->width()) > l->height()
                                           : l->sizeHint().width() > l->width() || l->sizeHint().height() > l->height();
        if (clipped)
            out.push_back("label " + l->objectName().toStdString() + ": " + l->text().toStdString());
    }
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(dialog) || b->text().isEmpty())
            continue;
        if (b->minimumSizeHint().width() > b->width() || b->minimumSizeHint().height() > b->height())
            out.push_back("button " + b->objectName().toStdString() + ": " + b->text().toStdString() + " (" +
                          std::to_string(b->width()) + "x" + std::to_string(b->height()) + ", needs " +
                          std::to_string(b->minimumSizeHint().width()) + "x" +
                          std::to_string(b->minimumSizeHint().height()) + ")");
    }
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(dialog) || w->parentWidget() != dialog)
            continue;
        if (!dialog->rect().contains(w->geometry()))
            out.push_back("outside the dialog: " + w->objectName().toStdString());
    }
    return out;
}

// Saves the dialog as drawn into the folder named by VP_DIALOG_SHOTS, when it is set.
inline void saveShot(QWidget* dialog, const std::string& name)
{
    const QByteArray folder = qgetenv("VP_DIALOG_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(QString::fromLocal8Bit(folder));
    const QString file = QString::fromLocal8Bit(folder) + "/" + QString::fromStdString(name) + ".png";
    EXPECT_TRUE(dialog->grab().save(file)) << file.toStdString();
}

// Runs the body once in the light and once in the dark theme, the theme applied before the
// dialog is made, and puts the light theme back.
inline void inBothThemes(const std::function<void(bool dark)>& body)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        kit::applyAppTheme(*qApp, dark);
        body(dark);
    }
    kit::applyAppTheme(*qApp, false);
}

} // namespace vp::test

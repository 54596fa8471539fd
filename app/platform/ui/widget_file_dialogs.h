#pragma once

#include "platform/file_dialogs.h"

#include <functional>

class QFileDialog;
class QWidget;

namespace vp {

// The file dialogs through QFileDialog (the desktop's own dialog where Qt has one). Each dialog
// opens with open(), window-modal over the widget that `dialogParent` names at that moment, and
// is deleted once closed. A dialog whose parent goes away completes as cancelled.
class WidgetFileDialogs final : public FileDialogs {
public:
    // `dialogParent` may be empty or give null: the dialog then has no parent window.
    explicit WidgetFileDialogs(std::function<QWidget*()> dialogParent = {});

    QFuture<ChosenPath> openFile(const std::string& title, const std::vector<FileTypeGroup>& types) override;
    QFuture<ChosenPath> saveFile(const std::string& title, const std::vector<FileTypeGroup>& types,
                                 const std::string& suggestedName) override;
    QFuture<ChosenPath> chooseFolder(const std::string& title, const std::string& acceptLabel = {}) override;

private:
    QFileDialog* makeDialog(const std::string& title) const;
    // A dialog filtered to the types, set up for its use; a type list it cannot take fails the
    // future before any dialog opens.
    QFuture<ChosenPath> showForTypes(const std::string& title, const std::vector<FileTypeGroup>& types,
                                     const std::function<void(QFileDialog&)>& setUp) const;
    static QFuture<ChosenPath> show(QFileDialog* dialog);

    std::function<QWidget*()> dialogParent_;
};

} // namespace vp

#pragma once

#include "platform/file_dialogs.h"

#include <QFuture>

#include <memory>
#include <string>

namespace vp {

// Hands a file, with a text that goes with it, to wherever the user chooses (a chat, a mail,
// a folder). The file must stay in place until the future completes.
class Share {
public:
    virtual ~Share() = default;

    // Completes with true once the file was handed over and false when the user cancelled;
    // fails with a message naming the file when it cannot be read or placed.
    virtual QFuture<bool> shareFile(const std::string& path, const std::string& text) = 0;
};

// Sharing where the system has no share sheet: the save dialog, under the file's own name, and
// a copy of the file where the user chose. A saved file carries no text, so the text is left
// out. The copy is written under a temporary name and renamed into place, so a copy cut off
// half-way never stands under the chosen name.
class SaveDialogShare final : public Share {
public:
    explicit SaveDialogShare(std::shared_ptr<FileDialogs> dialogs);

    QFuture<bool> shareFile(const std::string& path, const std::string& text) override;

private:
    std::shared_ptr<FileDialogs> dialogs_;
};

} // namespace vp

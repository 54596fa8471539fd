#pragma once

#include <QFuture>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace vp {

// One entry of a file dialog's type list: a label such as "Spreadsheet (CSV)" and its
// extensions without the dot ("csv").
struct FileTypeGroup {
    std::string label;
    std::vector<std::string> extensions;

    bool operator==(const FileTypeGroup&) const = default;
};

// The path the user chose, or none when the dialog was cancelled or closed.
using ChosenPath = std::optional<std::string>;

// The system's file dialogs. A call shows its dialog without blocking and returns at once; the
// future completes on the UI thread when the user closes the dialog, with none when they
// cancelled. A dialog that cannot be shown fails the future.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // An existing file of one of the given types (any file when the list is empty).
    virtual QFuture<ChosenPath> openFile(const std::string& title, const std::vector<FileTypeGroup>& types) = 0;
    // A place to save a file, offered under the suggested name; the dialog asks before it lets
    // the user pick a file that exists.
    virtual QFuture<ChosenPath> saveFile(const std::string& title, const std::vector<FileTypeGroup>& types,
                                         const std::string& suggestedName) = 0;
    // An existing folder; the confirm button reads `acceptLabel` (the platform's own word when
    // empty).
    virtual QFuture<ChosenPath> chooseFolder(const std::string& title, const std::string& acceptLabel = {}) = 0;
};

// The type list in the form dialogs take it: "Spreadsheet (CSV) (*.csv)", one line a group.
// An extension must be letters and digits, with inner dots for double ones ("sqlite.gz"):
// anything else would let a label or pattern slip into the filter, so it throws
// std::invalid_argument.
QStringList fileTypeFilters(const std::vector<FileTypeGroup>& types);

// Whether the file name at the end of `path` ends in "." and one of the groups' extensions,
// ignoring case.
bool hasAcceptedExtension(const std::string& path, const std::vector<FileTypeGroup>& types);

} // namespace vp

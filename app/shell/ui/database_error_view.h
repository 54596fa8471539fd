#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vp {
class UrlOpener;
}
namespace vp::state {
class Container;
}

namespace vp::shell::ui {

// Other ways out a subsystem offers on that page (restoring a backup): each contribution makes
// one widget, placed above the two ways out.
struct DatabaseErrorWaysSlot {
    using Contribution = std::function<QWidget*(state::Container&, QWidget* page)>;
};

// What the program shows when the shop's database could not be opened: why, where the shop's
// data folder is, that nothing there was changed and that the program can be closed, with a
// button that shows the folder and one that closes the program.
class DatabaseErrorView : public QWidget {
    Q_OBJECT
public:
    // `dataFolder` is none when the folder itself could not be had; `opener` may be missing
    // (then the folder's button is not offered). `quit` closes the program.
    DatabaseErrorView(const std::string& errorText, std::optional<std::string> dataFolder,
                      std::shared_ptr<UrlOpener> opener, std::function<void()> quit, QWidget* parent = nullptr);

    // Where the contributions of DatabaseErrorWaysSlot go, above the two ways out. Empty (and
    // taking no room) when there are none.
    QVBoxLayout* restoreSlot() const { return restoreSlot_; }

private:
    void openFolder();

    std::optional<std::string> dataFolder_;
    std::shared_ptr<UrlOpener> opener_;
    QVBoxLayout* restoreSlot_ = nullptr;
    QLabel* folderNote_ = nullptr;
};

} // namespace vp::shell::ui

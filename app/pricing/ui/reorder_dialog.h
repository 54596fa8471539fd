#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QVBoxLayout;

namespace vp::pricing::ui {

struct ReorderEntry {
    std::string id;
    std::string name;
};

// The rows of the order dialog, each with its name and a drag handle ("dragHandle") at its
// end. A row moves only when dragged by its handle: pressing elsewhere does nothing. Dropping
// it, or passing over another row's middle on the way, moves it there at once.
class ReorderList : public QWidget {
    Q_OBJECT
public:
    explicit ReorderList(std::vector<ReorderEntry> entries, QWidget* parent = nullptr);

    // The ids in their order now.
    std::vector<std::string> ids() const;
    // The rows in their order now.
    std::vector<QWidget*> rows() const { return rows_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void moveRow(std::size_t from, std::size_t to);

    std::vector<ReorderEntry> entries_;
    std::vector<QWidget*> rows_;
    QVBoxLayout* column_;
    std::optional<std::size_t> dragged_;
};

// The order dialog ("reorderDialog"): the title, "Drag by the handle to move. This is the order
// on New order.", the rows in a 420 by 480 area that scrolls, "Cancel" and "Save"
// ("saveButton"). Save closes it and gives the ids in their new order; Cancel, Escape or
// closing it give none.
QDialog* showReorderDialog(QWidget* parent, const std::string& title, std::vector<ReorderEntry> entries,
                           std::function<void(std::optional<std::vector<std::string>>)> done);

} // namespace vp::pricing::ui

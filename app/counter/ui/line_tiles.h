#pragma once

#include "counter/item_lines.h"
#include "counter/ui/new_order_section.h"

#include <QRect>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class QDialog;

namespace vp::counter::ui {

// The lines of the order being built, one painted tile each: "3 x Shirt", the service, speed,
// price per kg and note, what the packages did for the line, its controls (minus and plus, or
// "Change weight" and "Remove" on a weighed line) and its amount. Clicking a tile elsewhere
// than on a control changes the line (editLine). Shows nothing while there are no lines.
// From the keyboard, Tab reaches the lines, Up and Down move a mark between them, Left and
// Right between the line and its two controls, Enter or Space clicks what is marked, and + and
// − add a piece to the marked line or take one off (the last removes the line).
class OrderLinesPanel : public NewOrderSection {
    Q_OBJECT
public:
    explicit OrderLinesPanel(const NewOrderPageContext& page, QWidget* parent = nullptr);

    void rebuild() override;

    // The line dialog on the line at `index`; its answer replaces the line.
    void editLine(std::size_t index);

    enum class Control { minus, plus, changeWeight, remove };
    // What each tile shows, in line order, as last rebuilt.
    const std::vector<LineTileView>& tiles() const { return tiles_; }
    // A tile and a control of it in this widget's coordinates; empty when there is none.
    QRect tileRect(std::size_t index) const;
    QRect controlRect(std::size_t index, Control control) const;

    // What carries the keyboard mark: a line, and the control of it or none for the line itself.
    struct Mark {
        std::size_t index = 0;
        std::optional<Control> control;
        friend bool operator==(const Mark&, const Mark&) = default;
    };
    std::optional<Mark> mark() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Hit {
        std::size_t index = 0;
        std::optional<Control> control; // none: the tile itself
        friend bool operator==(const Hit&, const Hit&) = default;
    };
    std::optional<Hit> hitAt(QPoint point) const;
    void activate(const Hit& hit);
    int tileHeight(std::size_t index) const;
    // The wrapped texts of every tile at a width, kept until the width or the tiles change.
    struct TileText {
        QStringList subtitle;
        QStringList coverage;
        int height = 0;
    };
    const std::vector<TileText>& textsFor(int width) const;

    std::vector<LineTileView> tiles_;
    mutable std::vector<TileText> texts_;
    mutable int textsWidth_ = -1;
    std::optional<Hit> pressed_;
    std::optional<Hit> hovered_;
    // The marked line and place in it (0 the line, 1 and 2 its controls); kept by position, so
    // it stays on the same line, or the one now in its place, when the lines are rebuilt.
    struct Place {
        std::size_t index = 0;
        int slot = 0;
    };
    std::optional<Place> marked_;
    std::optional<Hit> markedHit() const;
    void describeMark();
};

// The dialog that changes a line's service, speed and note. `done` gets the choices on "Save"
// and none on "Cancel" or Escape. Opened at once (open(), window-modal over `parent`), deleted
// when it closes; `done` is called once.
QDialog* showLineDialog(QWidget* parent, const CounterInputs& inputs, const orders::DraftLine& line,
                        std::function<void(std::optional<LineChoices>)> done);

} // namespace vp::counter::ui

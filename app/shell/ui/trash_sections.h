#pragma once

// The parts of the Trash page that the features filling it share: its sections and rows. Part of
// the frame, so the price list's own sections and those of the features that add theirs look
// and behave as one page.

#include "platform/state/async_value.h"
#include "kit/section_card.h"

#include <QFrame>

#include <functional>
#include <string>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace vp::shell::ui {

// One titled section: its rows, or one line of the empty text when there are none.
class TrashSection : public kit::SectionCard {
    Q_OBJECT
public:
    TrashSection(const std::string& title, std::string emptyText, QWidget* parent = nullptr);

    // The rows' parent while they are made.
    QWidget* body() const { return child(); }
    // Replaces the rows, in the order given; none shows the empty text.
    void setRows(std::vector<QWidget*> rows);
    int rowCount() const { return rowCount_; }

private:
    QVBoxLayout* rows_;
    std::string emptyText_;
    int rowCount_ = 0;
};

// The rows of a watched list: none while it loads (so the empty text shows), one line
// "Something went wrong: " and the error when it failed, else one row per record.
std::vector<QWidget*> trashErrorRows(const std::string& errorText, QWidget* parent);
template <class T, class MakeRow>
std::vector<QWidget*> trashRowsOf(const state::AsyncValue<std::vector<T>>& value, QWidget* parent, MakeRow makeRow)
{
    std::vector<QWidget*> out;
    if (value.hasError())
        return trashErrorRows(value.errorText(), parent);
    if (!value.hasValue())
        return out;
    out.reserve(value.value().size());
    for (const T& record : value.value())
        out.push_back(makeRow(record));
    return out;
}

// A record with a button at its end: the title on one line (cut with "…"), the subtitle under it.
// The button's parent becomes the row.
QWidget* trashButtonRow(const std::string& title, const std::string& subtitle, QPushButton* button, QWidget* parent);

// A record that opens something: the whole row is one control with a chevron at its end; a
// click, Enter or Space calls `open`.
class TrashOpenRow : public QFrame {
    Q_OBJECT
public:
    TrashOpenRow(const std::string& title, const std::string& subtitle, std::function<void()> open,
                 QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> open_;
    bool hovered_ = false;
};

} // namespace vp::shell::ui

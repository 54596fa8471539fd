#pragma once

#include "shell/ui/theme.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QMargins>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QBoxLayout;
class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QScrollArea;

namespace vp::shell::ui {

// Plain text in one or more styles, wrapped to the width and, with a line limit, cut with an
// ellipsis at the end of the last line. Never interprets markup: what users typed shows as
// typed.
class ClampedText : public QWidget {
    Q_OBJECT
public:
    struct Run {
        QString text;
        QFont font;
        std::optional<QColor> colour; // none: the palette's text colour
    };

    explicit ClampedText(std::vector<Run> runs = {}, int maxLines = 0, QWidget* parent = nullptr);
    ~ClampedText() override;

    void setRuns(std::vector<Run> runs);
    // 0 means no limit.
    void setMaxLines(int maxLines);

    QString text() const;
    // The lines as drawn at the current width; the last ends in "…" when the text was cut.
    QStringList displayedLines() const;
    bool isCut() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Laid;
    const Laid& laidOut(int width) const;
    void invalidate();

    std::vector<Run> runs_;
    int maxLines_ = 0;
    mutable std::unique_ptr<Laid> cache_;
};

// A raised card as wide as its place, with a header row (title, and the trailing part at the
// end) when a title is given. Without a title only the child shows; a trailing part given
// anyway is kept hidden.
class SectionCard : public QFrame {
    Q_OBJECT
public:
    SectionCard(std::optional<std::string> title, QWidget* child, QWidget* trailing = nullptr,
                QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; } // null without a title
    QWidget* child() const { return child_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QWidget* child_;
};

// One line: the label over the free width, formatMoney of the amount at the end. Both take the
// colour when given; emphasised rows are bold and 16 px.
class MoneyRow : public QWidget {
    Q_OBJECT
public:
    MoneyRow(std::string label, std::int64_t amount, bool emphasised = false,
             std::optional<QColor> colour = std::nullopt, QWidget* parent = nullptr);

    QLabel* labelWidget() const { return label_; }
    QLabel* valueWidget() const { return value_; }

private:
    QLabel* label_;
    QLabel* value_;
};

// One line of a statement's totals: the label over the free width, the value at the end.
// Emphasised: bold label, bold 17 px value. The colour applies to the value only.
class TotalRow : public QWidget {
    Q_OBJECT
public:
    TotalRow(std::string label, std::string value, bool emphasised = false,
             std::optional<QColor> colour = std::nullopt, QWidget* parent = nullptr);

    QLabel* labelWidget() const { return label_; }
    QLabel* valueWidget() const { return value_; }

private:
    QLabel* label_;
    QLabel* value_;
};

// The icon, then "label: " in the small style followed by the text, wrapping under itself.
class CustomerInfoRow : public QWidget {
    Q_OBJECT
public:
    CustomerInfoRow(const QIcon& icon, std::string label, std::string text,
                    QWidget* parent = nullptr);

    ClampedText* textWidget() const { return text_; }

private:
    ClampedText* text_;
};

// A 150 px card of the home dashboard: the label on one line, the value large and bold, and
// an optional detail of at most 3 lines. Only a tile with an action reacts to clicks and
// keys; without one, clicks go on to the widget behind it.
class TodayFigureTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 150;

    TodayFigureTile(std::string label, std::string value,
                    std::optional<std::string> detail = std::nullopt,
                    std::optional<QColor> colour = std::nullopt,
                    std::function<void()> onTap = nullptr, QWidget* parent = nullptr);

    bool isTappable() const { return static_cast<bool>(onTap_); }
    ClampedText* labelWidget() const { return label_; }
    ClampedText* valueWidget() const { return value_; }
    ClampedText* detailWidget() const { return detail_; } // null without a detail

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::function<void()> onTap_;
    ClampedText* label_;
    ClampedText* value_;
    ClampedText* detail_ = nullptr;
    bool hovered_ = false;
    bool pressed_ = false;
    bool keyboardFocus_ = false;
};

// One of the two large buttons of the home dashboard: filled when primary, else outlined; a
// 36 px icon above an 18 px label, centred.
class BigActionButton : public QAbstractButton {
    Q_OBJECT
public:
    BigActionButton(const QIcon& icon, std::string label, std::function<void()> onPress,
                    bool primary, QWidget* parent = nullptr);

    bool isPrimary() const { return primary_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool primary_;
    bool hovered_ = false;
    bool keyboardFocus_ = false;
};

// Colours the theme owns, so buttons follow a switch between light and dark.
enum class ThemeColour { primary, error };
using ButtonColour = std::variant<ThemeColour, QColor>;

// A minimum width that stretches the button over the whole width of its row.
inline constexpr int kFullWidth = QWIDGETSIZE_MAX;

// The look of a filled button: its background and minimum size; the rest, the disabled look
// included, is the theme's.
struct FilledButtonStyle {
    std::optional<ButtonColour> background; // none: the theme's primary colour
    std::optional<QSize> minimumSize;       // width kFullWidth: as wide as the row

    void applyTo(QPushButton& button) const;
};

// Destructive buttons pass ThemeColour::error; the full-width main buttons pass
// QSize(kFullWidth, 48).
FilledButtonStyle dangerButtonStyle(std::optional<ButtonColour> background = std::nullopt,
                                    std::optional<QSize> minimumSize = std::nullopt);

// The first user-perceived character of a name in upper case (a letter with its accents or a
// surrogate pair stays whole); nothing for an empty name.
QString nameInitial(const std::string& name);

// A person's round avatar: the initial of the name on the primary container colour. Clicks go
// through to what holds it.
class InitialAvatar : public QWidget {
    Q_OBJECT
public:
    InitialAvatar(const std::string& name, int size, QWidget* parent = nullptr);
    QString initial() const { return initial_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString initial_;
};

// Text shown as typed, wrapped to the width, in a text style built on the parent's font; muted
// text takes the theme's secondary text colour.
QLabel* plainText(const std::string& text, TextStyle style, QWidget* parent, bool muted = false);

// The bar at the top of a page pushed on the navigator: a round "←" button that pops the page
// while it is the one showing, then the title. Added to `layout`; returns the title.
QLabel* addPageTitleBar(QWidget* page, QBoxLayout* layout, const QString& title);

// A frameless scroll area, added to `layout` over its free height, whose content is one column
// centred across it and as wide as the room allows up to maxWidth. The content keeps `margins`
// around the column, the style's when none are given.
struct ScrollColumn {
    QScrollArea* scroll;
    QWidget* column;
};
ScrollColumn addCentredScrollColumn(QBoxLayout* layout, int maxWidth, std::optional<QMargins> margins = std::nullopt);

// A flat text button in the primary colour ("Cancel", "Add a stage").
QPushButton* textButton(const QString& text, const QString& objectName, QWidget* parent);

// Lays out a dialog's content: the margins, the title in the headline style, and the column
// the caller fills below it.
QVBoxLayout* dialogColumn(QDialog* dialog, const QString& title, int spacing);

} // namespace vp::shell::ui

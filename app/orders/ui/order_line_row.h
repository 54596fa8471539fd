#pragma once

#include <QStaticText>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>
#include <string>

namespace vp::orders::ui {

// One row of an order's items card: the title over the details, each on a single line that
// ends in "…" when the width runs out, the amount at the end and, for an extra line, the
// icon of its kind in front. The row paints its texts itself at a height set by its fonts, so
// a long order lays out without measuring wrapped text line by line; only the buttons given
// to it (addTrailing) are widgets of their own. A row with an action reacts to a click, Enter
// and Space, and shows a wash while the pointer or the keyboard is on it.
class OrderLineRow : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString details;  // empty: the row has no second line
        QString amount;
        std::string icon; // empty: no icon in front
    };

    OrderLineRow(Texts texts, std::function<void()> onClick, QWidget* parent = nullptr);

    const QString& titleText() const { return texts_.title; }
    const QString& detailsText() const { return texts_.details; }
    const QString& amountText() const { return texts_.amount; }

    // A button at the end of the row, after the amount and after the buttons added before it;
    // the row places them.
    void addTrailing(QWidget* button);

    // The title and the details as drawn at the row's present width.
    QString shownTitle() const;
    QString shownDetails() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Geometry {
        int textLeft = 0;
        int textWidth = 0;
        int amountRight = 0;
    };
    Geometry geometry() const;
    // Shapes the texts in the row's fonts, once until the font changes.
    void prepareTexts() const;
    // Picks, for the present width, each text whole or cut with "…".
    void fitTexts() const;
    void invalidate();
    int trailingWidth() const;

    Texts texts_;
    std::function<void()> onClick_;
    std::vector<QWidget*> trailing_;

    mutable bool textsReady_ = false;
    mutable QFont titleFont_;
    mutable QFont detailsFont_;
    mutable int titleHeight_ = 0;
    mutable int detailsHeight_ = 0;
    mutable QStaticText wholeTitle_;
    mutable QStaticText wholeDetails_;
    mutable QStaticText amount_;
    mutable int fittedWidth_ = -1;
    mutable QStaticText title_;
    mutable QStaticText details_;
    mutable bool titleCut_ = false;
    mutable bool detailsCut_ = false;
};

} // namespace vp::orders::ui

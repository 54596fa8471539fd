#pragma once

#include <QWidget>

#include <string>

namespace vp::kit {
class ClampedText;
class IconMark;
}

namespace vp::backoffice::ui {

// A line of text drawn in one font, shrunk as a whole until it fits the width rather than cut:
// a figure must be read whole. Aligned left.
class FittedText : public QWidget {
    Q_OBJECT
public:
    FittedText(QString text, QFont font, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    // The font as drawn at the width now: the given one, or smaller so the text fits.
    QFont fittedFont() const;
    // Kept in the error colour rather than the text colour.
    void setWarning(bool warning);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
    bool warning_ = false;
};

// One figure of the report: the icon and the title (at most 2 lines), the value large and bold,
// and a subtitle in small type (at most 4 lines). A highlighted card shows its icon and value
// in the error colour, to catch the eye. objectName "reportFigureCard".
class ReportFigureCard : public QWidget {
    Q_OBJECT
public:
    ReportFigureCard(std::string title, std::string value, std::string subtitle, std::string icon,
                     bool highlighted = false, QWidget* parent = nullptr);

    bool highlighted() const { return highlighted_; }
    kit::ClampedText* titleWidget() const { return title_; }
    FittedText* valueWidget() const { return value_; }
    kit::ClampedText* subtitleWidget() const { return subtitle_; }
    kit::IconMark* iconWidget() const { return icon_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool highlighted_;
    kit::IconMark* icon_;
    kit::ClampedText* title_;
    FittedText* value_;
    kit::ClampedText* subtitle_;
};

} // namespace vp::backoffice::ui

#pragma once

#include "kit/text_role.h"

#include <QFont>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace vp::kit {

// Plain text in one or more styles, wrapped to the width and, with a line limit, cut with an
// ellipsis at the end of the last line. Never interprets markup: what users typed shows as
// typed.
class ClampedText : public QWidget {
    Q_OBJECT
public:
    struct Run {
        QString text;
        QFont font;
        std::optional<TextRole> colour; // none: the palette's text colour
    };

    explicit ClampedText(std::vector<Run> runs = {}, int maxLines = 0, QWidget* parent = nullptr);
    ~ClampedText() override;

    void setRuns(std::vector<Run> runs);
    // 0 means no limit.
    void setMaxLines(int maxLines);
    // Qt::AlignLeft (the default) or Qt::AlignHCenter, for every line.
    void setAlignment(Qt::Alignment alignment);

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
    Qt::Alignment alignment_ = Qt::AlignLeft;
    mutable std::unique_ptr<Laid> cache_;
};

} // namespace vp::kit

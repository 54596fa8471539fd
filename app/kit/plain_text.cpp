#include "kit/plain_text.h"

#include "kit/text_role.h"

#include <QLabel>

#include <array>

namespace vp::kit {

namespace {

// A label that remembers its height for the last few widths it was asked about. While a page
// settles its layouts ask each wrapped text for its height again and again, at the same few
// widths, and every answer lays the whole text out anew.
class PlainLabel : public QLabel {
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override
    {
        if (!wordWrap() || text().isEmpty())
            return QLabel::heightForWidth(width);
        // What the height depends on; a change to any of them forgets the heights.
        Shape shape{text(), font(), contentsMargins(), margin(), indent(), alignment(), textFormat()};
        if (!(shape == shape_)) {
            shape_ = std::move(shape);
            known_ = 0;
        }
        for (int i = 0; i < known_; ++i)
            if (widths_[static_cast<std::size_t>(i)] == width)
                return heights_[static_cast<std::size_t>(i)];
        const int height = QLabel::heightForWidth(width);
        const auto slot = static_cast<std::size_t>(known_ < kKept ? known_++ : next_++ % kKept);
        widths_[slot] = width;
        heights_[slot] = height;
        return height;
    }

private:
    struct Shape {
        QString text;
        QFont font;
        QMargins contents;
        int margin = 0;
        int indent = 0;
        Qt::Alignment alignment;
        Qt::TextFormat format = Qt::PlainText;

        bool operator==(const Shape&) const = default;
    };
    static constexpr int kKept = 4;

    mutable Shape shape_;
    mutable std::array<int, kKept> widths_{};
    mutable std::array<int, kKept> heights_{};
    mutable int known_ = 0;
    mutable int next_ = 0;
};

} // namespace

QLabel* plainText(const std::string& text, TextStyle style, QWidget* parent, bool muted)
{
    auto* l = new PlainLabel(QString::fromStdString(text), parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(themeFont(style, parent->font()));
    if (muted)
        setTextRole(l, TextRole::onSurfaceVariant);
    return l;
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* l = new PlainLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

QLabel* fieldCaption(const QString& text, QWidget* parent, const char* objectName)
{
    auto* l = plainLabel(text, parent);
    l->setObjectName(objectName);
    l->setFont(themeFont(TextStyle::label));
    setTextRole(l, TextRole::onSurfaceVariant);
    return l;
}

QLabel* smallNote(const QString& text, QWidget* parent, const char* objectName)
{
    auto* l = plainLabel(text, parent);
    l->setObjectName(objectName);
    l->setFont(themeFont(TextStyle::small));
    l->setWordWrap(true);
    setTextRole(l, TextRole::onSurfaceVariant);
    return l;
}

} // namespace vp::kit

#pragma once

#include <QLineEdit>

class QLabel;

namespace vp::kit {

// A one-line field with a fixed text before what is typed (the currency symbol and a blank)
// or after it ("hours", "%"). The affix is a label over the field's margin, not part of the
// text, so the text is the value alone.
class AffixField : public QLineEdit {
    Q_OBJECT
public:
    enum class Side { prefix, suffix };
    AffixField(const QString& affix, Side side, QWidget* parent = nullptr);

    QString affix() const;
    void setAffix(const QString& affix, Side side);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QLabel* affix_;
    Side side_;
};

} // namespace vp::kit

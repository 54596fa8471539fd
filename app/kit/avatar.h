#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include <string>

class QPainter;
class QRectF;

namespace vp::kit {

// The first user-perceived character of a name in upper case (a letter with its accents or a
// surrogate pair stays whole); nothing for an empty name.
QString nameInitial(const std::string& name);

// Paints a person's round avatar filling the square `box`: the initial on the primary container
// colour, bold, in the font `base` at a size that suits the circle. For rows that a delegate
// draws; InitialAvatar looks the same.
void paintInitialAvatar(QPainter& painter, const QRectF& box, const QString& initial, const QFont& base = QFont());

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

} // namespace vp::kit

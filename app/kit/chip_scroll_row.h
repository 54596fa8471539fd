#pragma once

#include <QScrollArea>

namespace vp::kit {

// A row of chips that scrolls sideways when the window is too narrow for all of them: no
// frame, no background of its own, a slim scroll bar, and a plain mouse wheel moves it
// sideways, the only way it can go. The chips go in a strip given with setWidget().
class ChipScrollRow : public QScrollArea {
    Q_OBJECT
public:
    ChipScrollRow(const QString& objectName, QWidget* parent);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();
};

} // namespace vp::kit

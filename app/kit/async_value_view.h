#pragma once

#include "platform/state/async_value.h"

#include <QTimer>
#include <QWidget>

#include <string>

namespace vp::kit {

// An indeterminate progress circle that turns while it is visible.
class ProgressCircle : public QWidget {
    Q_OBJECT
public:
    explicit ProgressCircle(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer timer_;
    int frame_ = 0;
};

// What a screen shows while its data loads: the circle in the middle of the space.
// objectName "asyncLoading".
QWidget* loadingView(QWidget* parent = nullptr);

// What a screen shows when its data failed to load: "Something went wrong: " and the error,
// centred. objectName "asyncError"; the text is its child "asyncErrorText".
QWidget* errorView(const std::string& errorText, QWidget* parent = nullptr);

// The widget for a provider's value: loadingView, errorView, or what the builder makes of the
// data (a QWidget*; it is given `parent`). Each call makes a new widget for the caller to put
// in place of the previous one, so the rest of the screen stays as it is.
template <class T, class Builder>
QWidget* asyncValueView(const vp::state::AsyncValue<T>& value, Builder&& builder,
                        QWidget* parent = nullptr)
{
    if (value.hasValue()) {
        QWidget* w = builder(value.value());
        if (w && parent && w->parentWidget() != parent)
            w->setParent(parent);
        return w;
    }
    if (value.hasError())
        return errorView(value.errorText(), parent);
    return loadingView(parent);
}

} // namespace vp::kit

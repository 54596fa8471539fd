#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

class QLabel;

namespace vp::kit {

// How every screen reports a result, a refusal or an error: the text shows in a snack bar at
// the bottom of the window for 4 seconds; a message given meanwhile waits its turn. Returns
// at once. From within a dialog the message goes to the window the dialog belongs to, so it
// is still seen after the dialog closes.
void showMessage(QWidget* anyWidgetOnPage, std::string text);

// The bar of one window, created on the first message. Messages are shown in the order given,
// each for the full duration, identical ones too.
class SnackBarHost : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};

    // The bar of the window that shows `anyWidget` (created when missing), or null when there
    // is no widget.
    static SnackBarHost* of(QWidget* anyWidget);

    void enqueue(const QString& text);
    // Ends the message on screen now; the next waiting one, if any, follows.
    void dismissCurrent();

    bool isShowing() const { return showing_; }
    QString currentText() const;
    std::vector<QString> waiting() const { return {queue_.begin(), queue_.end()}; }

    std::chrono::milliseconds duration() const { return duration_; }
    // Tests shorten this; it applies from the next message shown.
    void setDuration(std::chrono::milliseconds d) { duration_ = d; }

signals:
    void messageShown(const QString& text);
    void messageHidden(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit SnackBarHost(QWidget* window);
    void showNext();
    void place();

    QLabel* label_;
    QTimer timer_;
    std::deque<QString> queue_;
    std::chrono::milliseconds duration_ = kDefaultDuration;
    bool showing_ = false;
};

} // namespace vp::kit

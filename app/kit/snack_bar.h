#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <QPointer>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;

namespace vp::kit {

// How every screen reports a result, a refusal or an error: the text shows in a snack bar at
// the bottom of the window for 4 seconds; a message given meanwhile waits its turn. Returns
// at once. From within a dialog the message goes to the window the dialog belongs to, so it
// is still seen after the dialog closes.
void showMessage(QWidget* anyWidgetOnPage, std::string text);

// The same with an action button ("Print their tags") and a close button. Such a bar has no
// time limit: it stays until the action is used or the bar is closed, since the user may need
// a while to get to it; messages given meanwhile wait their turn. The action runs at most once.
// When `context` is gone (the page that offered the action was closed), the action has nothing
// left to act on: the bar is taken down, or never shown if it was still waiting.
void showMessageWithAction(QWidget* anyWidgetOnPage, std::string text, std::string actionText,
                           QObject* context, std::function<void()> action);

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
    void enqueueWithAction(const QString& text, const QString& actionText, QObject* context,
                           std::function<void()> action);
    // Ends the message on screen now; the next waiting one, if any, follows.
    void dismissCurrent();

    bool isShowing() const { return showing_; }
    QString currentText() const;
    // The action label of the bar on screen; empty when none is shown or it has no action.
    QString currentActionText() const;
    // Presses the action of the bar on screen, as a click on it does.
    void triggerAction();
    std::vector<QString> waiting() const;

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
    struct Entry {
        QString text;
        QString actionText; // empty: a plain message on a timer
        bool hasContext = false;
        QPointer<QObject> context;
        std::function<void()> action;
        bool contextGone() const { return hasContext && context.isNull(); }
    };

    explicit SnackBarHost(QWidget* window);
    void push(Entry entry);
    void showNext();
    void place();

    QLabel* label_;
    QPushButton* actionButton_;
    QToolButton* closeButton_;
    QTimer timer_;
    std::deque<Entry> queue_;
    Entry current_;
    QMetaObject::Connection contextWatch_;
    std::chrono::milliseconds duration_ = kDefaultDuration;
    bool showing_ = false;
};

} // namespace vp::kit

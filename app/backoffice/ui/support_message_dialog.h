#pragma once

#include "backoffice/problem_report.h"

#include <QDialog>

#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace vp::backoffice::ui {

// What the problem report and the feature request share: a text, a field for the user's words,
// whatever the dialog adds below it, and "Cancel", "Email" and "WhatsApp". Sending does nothing
// while the field is blank. When a program took the link the dialog closes and thanks the user;
// when none did, the dialog stays with the words typed and says to try the other way, so a
// message that never left is not taken for sent. Window-modal, deleted once closed.
class SupportMessageDialog : public QDialog {
    Q_OBJECT
public:
    struct Texts {
        const char* objectName;
        QString title;
        std::string intro;
        QString hint;
        int minLines;
        int maxLines;
        std::string thanks;
    };

    QPlainTextEdit* field() const { return field_; }
    // Presses "Email" or "WhatsApp".
    void sendBy(SendWay way);

protected:
    SupportMessageDialog(const Texts& texts, QWidget* parent);
    // Below the field, for what a dialog adds there; finishLayout puts the buttons after it.
    QVBoxLayout* column() const { return column_; }
    void finishLayout();
    // Hands the typed words over the chosen way; "" when a program took them, else why not.
    virtual std::string deliver(SendWay way, const std::string& typed) = 0;

private:
    void fitField();

    Texts texts_;
    QVBoxLayout* column_;
    QPlainTextEdit* field_;
    QLabel* failure_;
};

} // namespace vp::backoffice::ui

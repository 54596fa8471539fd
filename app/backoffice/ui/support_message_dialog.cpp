#include "backoffice/ui/support_message_dialog.h"

#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/snack_bar.h"
#include "kit/text_role.h"
#include "shell/error_hooks.h"
#include "shell/problem_log.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace vp::backoffice::ui {

using namespace kit;

SupportMessageDialog::SupportMessageDialog(const Texts& texts, QWidget* parent) : QDialog(parent), texts_(texts)
{
    setObjectName(texts_.objectName);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(texts_.title);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(460);

    column_ = dialogColumn(this, texts_.title, 0);
    column_->addSpacing(space::md);
    auto* intro = plainText(texts_.intro, TextStyle::body, this);
    intro->setObjectName("introText");
    column_->addWidget(intro);
    column_->addSpacing(space::md);

    field_ = new QPlainTextEdit(this);
    field_->setObjectName("messageField");
    field_->setPlaceholderText(texts_.hint);
    field_->setAccessibleName(texts_.title);
    field_->setTabChangesFocus(true);
    // Sentences start with a capital where the input method offers it.
    field_->setInputMethodHints(field_->inputMethodHints() & ~Qt::ImhNoAutoUppercase);
    column_->addWidget(field_);
    connect(field_, &QPlainTextEdit::textChanged, this, shell::guarded([this] { fitField(); }));
    fitField();

    failure_ = plainText("", TextStyle::body, this);
    failure_->setObjectName("sendFailure");
    setTextRole(failure_, TextRole::error);
    failure_->hide();
}

void SupportMessageDialog::finishLayout()
{
    column_->addSpacing(space::sm);
    column_->addWidget(failure_);
    const auto buttons = addDialogButtons(this, column_, space::lg);
    auto* email = new QPushButton(QStringLiteral("Email"), this);
    email->setObjectName("emailButton");
    email->setProperty("vpFill", "tonal");
    email->setAutoDefault(false);
    email->setMinimumHeight(kControlHeight);
    buttons.row->addWidget(email);
    auto* whatsApp = addMainButton(buttons, QStringLiteral("WhatsApp"), "whatsAppButton");
    // Enter in the field makes a new line; no button is pressed by it.
    whatsApp->setDefault(false);
    connect(email, &QPushButton::clicked, this, shell::guarded([this] { sendBy(SendWay::email); }));
    connect(whatsApp, &QPushButton::clicked, this, shell::guarded([this] { sendBy(SendWay::whatsApp); }));
    field_->setFocus();
}

void SupportMessageDialog::fitField()
{
    // As high as what is typed, wrapped lines counted, between the dialog's least and most
    // lines; past the most it scrolls.
    field_->ensurePolished();
    int lines = 0;
    for (QTextBlock b = field_->document()->begin(); b.isValid(); b = b.next())
        lines += b.layout() ? std::max(1, b.layout()->lineCount()) : 1;
    field_->setVerticalScrollBarPolicy(lines > texts_.maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    lines = std::clamp(lines, texts_.minLines, texts_.maxLines);
    const int frame = 2 * field_->frameWidth() + static_cast<int>(2 * field_->document()->documentMargin());
    field_->setFixedHeight(lines * field_->fontMetrics().lineSpacing() + frame + 8);
}

void SupportMessageDialog::sendBy(SendWay way)
{
    const QString typed = field_->toPlainText();
    if (typed.trimmed().isEmpty()) {
        field_->setFocus();
        return;
    }
    const std::string why = deliver(way, typed.toStdString());
    if (!why.empty()) {
        // The words stay in the field for the other way; the log keeps the system's reason.
        shell::writeLog("support", why);
        failure_->setText(way == SendWay::email ? QStringLiteral("Couldn't open your e-mail program. Try WhatsApp.")
                                                : QStringLiteral("Couldn't open WhatsApp. Try Email."));
        failure_->show();
        layout()->activate();
        resize(width(), sizeHint().height());
        return;
    }
    if (!isVisible())
        return;
    // Given from within the dialog, the message goes to its window and outlives the dialog.
    showMessage(this, texts_.thanks);
    accept();
}

} // namespace vp::backoffice::ui

/*
 * Builds the dialog that shows a pairing code in two forms, as a QR code to scan and as large text
 * to type or copy. The widgets are stacked in one column from top to bottom, with the two buttons
 * in a row at the end. The code is only displayed and copied here; nothing in the dialog requests
 * one or checks whether it has been used.
 */
#include "sync/ui/add_device_dialog.h"

#include "sync/pairing_code.h"
#include "kit/dialog_heading.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/qr_code_view.h"
#include "kit/text_button.h"
#include "kit/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::sync::ui {

using namespace kit;

namespace {

constexpr const char* kAddDeviceText =
    "On the other device: More \u2192 Sync \u2192 \"Join a shop with a code\", then scan this or type the code. "
    "It works once, for 15 minutes.";
constexpr int kQrSide = 180;

} // namespace

// Returns while the dialog is still on screen. It deletes itself when closed, so a caller that
// keeps the pointer must watch for that, and must not delete it again afterwards.
QDialog* openAddDeviceDialog(QWidget* parent, const std::string& code)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName("addDeviceDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString title = QStringLiteral("Add a device");
    dialog->setWindowTitle(title);
    dialog->setFixedWidth(440);

    auto* col = dialogColumn(dialog, title, 0);
    col->addSpacing(space::sm);
    auto* text = plainText(kAddDeviceText, TextStyle::body, dialog);
    text->setObjectName("addDeviceText");
    col->addWidget(text);
    col->addSpacing(space::md);

    auto* qr = new QrCodeView(pairingText(code), dialog);
    qr->setObjectName("pairingQr");
    qr->setFixedSize(kQrSide, kQrSide);
    col->addWidget(qr, 0, Qt::AlignHCenter);
    col->addSpacing(space::md);

    auto* shown = new QLabel(QString::fromStdString(code), dialog);
    shown->setObjectName("pairingCode");
    QFont big = shown->font();
    big.setPointSizeF(30);
    big.setWeight(QFont::Bold);
    big.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    shown->setFont(big);
    shown->setAlignment(Qt::AlignHCenter);
    // Keeps the label from reading characters of the code as markup.
    shown->setTextFormat(Qt::PlainText);
    // Selectable by the mouse only: the keyboard's Tab goes between the two buttons.
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(shown);

    col->addSpacing(space::lg);
    auto* row = new QHBoxLayout;
    row->setSpacing(space::sm);
    row->addStretch();
    auto* copy = textButton(QStringLiteral("Copy code"), "copyCodeButton", dialog);
    row->addWidget(copy);
    auto* done = new QPushButton(QStringLiteral("Done"), dialog);
    done->setObjectName("doneButton");
    done->setProperty("vpFill", "primary");
    done->setAutoDefault(false);
    done->setDefault(true);
    done->setMinimumHeight(kControlHeight);
    row->addWidget(done);
    col->addLayout(row);

    // The code is captured by value because the reference passed in may be gone when the button is
    // clicked. With the dialog as context, the connection ends together with it.
    QObject::connect(copy, &QPushButton::clicked, dialog,
                     [code] { QApplication::clipboard()->setText(QString::fromStdString(code)); });
    QObject::connect(done, &QPushButton::clicked, dialog, &QDialog::accept);
    // Unlike exec, open does not wait for an answer, so the focus line below runs right away.
    dialog->open();
    done->setFocus(Qt::OtherFocusReason);
    return dialog;
}

} // namespace vp::sync::ui

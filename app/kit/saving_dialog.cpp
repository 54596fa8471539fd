/*
 * Holds the Cancel and Save pair of a form dialog and blocks the person's ways out while saving_
 * is set. A subclass adds the buttons with addSaveButtons and brackets its work with setSaving.
 */
#include "kit/metrics.h"
#include "kit/saving_dialog.h"

#include "shell/error_hooks.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace vp::kit {

void SavingDialog::addSaveButtons(QBoxLayout* row, QWidget* owner, std::function<void()> save)
{
    cancel_ = new QPushButton(QStringLiteral("Cancel"), owner);
    cancel_->setObjectName("cancelButton");
    cancel_->setFlat(true);
    // Keeps Cancel from becoming the default button when it takes the focus, so Enter stays with
    // Save.
    cancel_->setAutoDefault(false);
    cancel_->setMinimumHeight(kControlHeight);
    connect(cancel_, &QPushButton::clicked, this, shell::guarded([this] { reject(); }));
    row->addWidget(cancel_);
    save_ = new QPushButton(QStringLiteral("Save"), owner);
    save_->setObjectName("saveButton");
    save_->setProperty("vpFill", "primary");
    save_->setDefault(true);
    save_->setMinimumHeight(kControlHeight);
    connect(save_, &QPushButton::clicked, this, shell::guarded(std::move(save)));
    row->addWidget(save_);
}

void SavingDialog::setSaving(bool saving)
{
    saving_ = saving;
    // Both pointers are null until addSaveButtons has run.
    if (save_)
        save_->setEnabled(!saving);
    if (cancel_)
        cancel_->setEnabled(!saving);
}

void SavingDialog::keyPressEvent(QKeyEvent* event)
{
    if (saving_ && event->key() == Qt::Key_Escape) {
        // Accepted here, the key never reaches QDialog, which would reject the dialog.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SavingDialog::closeEvent(QCloseEvent* event)
{
    if (saving_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace vp::kit

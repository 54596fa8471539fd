#pragma once

#include <QDialog>

#include <functional>

class QBoxLayout;
class QPushButton;

namespace vp::kit {

// A form dialog whose save runs on the database worker. Once a save is on its way it will be
// written, so the person cannot cancel it: Escape and the window's close do nothing and both
// buttons are disabled until the save ends (closing the dialog from code still works).
class SavingDialog : public QDialog {
public:
    explicit SavingDialog(QWidget* parent = nullptr) : QDialog(parent) {}

    bool isSaving() const { return saving_; }

protected:
    // "Cancel", which rejects, and the filled default "Save", which runs `save`, at the end of
    // `row`; `owner` parents them.
    void addSaveButtons(QBoxLayout* row, QWidget* owner, std::function<void()> save);
    QPushButton* saveButton() const { return save_; }
    void setSaving(bool saving);
    // The save went through and the dialog is on its way out: Save stays greyed.
    void endSavingToClose() { saving_ = false; }

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    bool saving_ = false;
};

} // namespace vp::kit

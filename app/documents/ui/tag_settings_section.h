#pragma once

#include "database/tables/users.h"
#include "documents/tag_settings.h"
#include "platform/sql/connection.h"
#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"

#include <QWidget>

#include <optional>
#include <string>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;

namespace vp::kit {
class ChipWrapRow;
}
namespace vp::shell::ui {
class PrinterPicker;
}

namespace vp::documents::ui {

// Stores one of the tag settings (the keys of tag_settings.h) or the tag printer for the owner.
// Throws std::invalid_argument for any other key, PermissionError unless the actor's stored row
// is an active owner: whoever reaches the section, only the owner changes how the shop tags.
void storeTagSetting(sql::Connection& c, const std::optional<db::User>& actor, const std::string& key,
                     const std::string& value);

// The More line of "Garment tags": the style's title, then " · how items are tagged and checked".
std::string garmentTagsMoreLine(TagStyle style);

// How the shop tags clothes: the style, and for a printed style the tag size, the code to scan,
// the facts printed besides the fixed ones, the tag printer and a preview. Shows the live tag
// settings; each choice is stored at once as the signed-in user, and a refused one returns to
// what is stored.
class TagSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit TagSettingsSection(state::Container& container, QWidget* parent = nullptr);

    QAbstractButton* styleButton(TagStyle style) const;
    QComboBox* sizeBox() const { return sizeBox_; }
    QComboBox* codeBox() const { return codeBox_; }
    kit::ChipWrapRow* chips() const { return chips_; }
    QLabel* handwritingNote() const { return handwritingNote_; }
    QLabel* impactNote() const { return impactNote_; }
    QWidget* printedPart() const { return printed_; }
    shell::ui::PrinterPicker* printerPicker() const { return printer_; }
    QPushButton* previewButton() const { return preview_; }

private:
    void refresh();
    void store(const std::string& key, const std::string& value);

    state::Container& container_;
    state::RebuildScheduler* scheduler_;
    QButtonGroup* styles_;
    QLabel* handwritingNote_;
    QWidget* printed_;
    QComboBox* sizeBox_;
    QWidget* codeRow_;
    QComboBox* codeBox_;
    QLabel* impactNote_;
    kit::ChipWrapRow* chips_;
    shell::ui::PrinterPicker* printer_;
    QPushButton* preview_;
};

} // namespace vp::documents::ui

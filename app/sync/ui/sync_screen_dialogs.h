#pragma once

// The questions the Sync screen asks before it changes anything: each is opened over the
// screen, deletes itself once closed and then calls `done` once. In each the cancelling action
// is a text button and the confirming one the emphasised default, which Enter presses; Escape
// or closing the window give no answer.

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace vp::sync::ui {

// How a choice of a question looks: the emphasised default, or a plain outlined button for a
// second way forward ("No, a different shop").
enum class ChoiceLook { emphasised, outlined, danger };

struct QuestionChoice {
    QString text;
    const char* objectName;
    ChoiceLook look = ChoiceLook::emphasised;
};

// A titled question with its text (shown as written, paragraphs kept), "Cancel" (or the given
// cancel text) and the choices after it. The answer is the index of the choice pressed; none
// for cancel, Escape or closing.
QDialog* askSyncQuestion(QWidget* parent, const char* objectName, const QString& title, const QString& text,
                         const QString& cancelText, std::vector<QuestionChoice> choices,
                         std::function<void(std::optional<int> choice)> done);

// "Enter your owner PIN": what was typed when the dialog closed, and whether "Confirm" (or
// Enter) closed it.
struct PinAnswer {
    bool confirmed = false;
    std::string typed;
};
QDialog* askOwnerPin(QWidget* parent, std::function<void(PinAnswer)> done);

// At most this many characters in a device's name.
inline constexpr int kDeviceNameMaxLength = 40;

// "Name this device", pre-filled with the current name: the field's text as typed on "Save"
// or Enter, none on "Cancel".
QDialog* askDeviceName(QWidget* parent, const std::string& currentName,
                       std::function<void(std::optional<std::string>)> done);

// The first letter of every word in upper case, the rest as typed.
QString capitaliseWords(const QString& text);

} // namespace vp::sync::ui

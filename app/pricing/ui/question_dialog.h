#pragma once

#include <functional>
#include <optional>
#include <string>

class QDialog;
class QWidget;

namespace vp::pricing::ui {

// A question over `parent` ("Remove Starch?"): the text ("questionText", wrapped, shown as
// typed), "Cancel" (false) and the filled action ("confirmButton", in the error colour), which
// gives true. Escape or closing it give none.
QDialog* showQuestionDialog(QWidget* parent, const char* objectName, const std::string& title, const std::string& text,
                            const std::string& action, std::function<void(std::optional<bool>)> done);

} // namespace vp::pricing::ui

#pragma once

#include <string>

class QDialog;
class QWidget;

namespace vp::sync::ui {

// "Add a device": a new code shown as its QR symbol (the pairing text) and as text to type on
// the other device, with "Copy code" (the dialog stays) and "Done". Opened over `parent`; it
// deletes itself once closed, and the code goes with it.
QDialog* openAddDeviceDialog(QWidget* parent, const std::string& code);

} // namespace vp::sync::ui

// Built only on Windows: toast notifications through the Windows Runtime.
#include "platform/notifications_win.h"

#include <QString>

#include <shobjidl.h>
#include <winrt/Windows.Data.Xml.Dom.h>
#include <winrt/Windows.UI.Notifications.h>

#include <stdexcept>

namespace vp {

namespace {

using namespace winrt::Windows::Data::Xml::Dom;
using namespace winrt::Windows::UI::Notifications;

std::wstring wide(const std::string& text)
{
    return QString::fromStdString(text).toStdWString();
}

} // namespace

void ToastNotifications::initialise(const NotificationIdentity& identity)
{
    try {
        winrt::init_apartment(winrt::apartment_type::single_threaded);
    } catch (const winrt::hresult_error&) {
        // The UI thread's apartment is already set up by Qt; that one serves.
    }
    appUserModelId_ = wide(identity.appUserModelId);
    if (FAILED(::SetCurrentProcessExplicitAppUserModelID(appUserModelId_.c_str())))
        throw std::runtime_error("the application identity " + identity.appUserModelId + " could not be set");
    // Asking for a notifier checks that the identity is known to the system: the installer's
    // Start menu shortcut carries it together with the toast activator's id.
    try {
        ToastNotificationManager::CreateToastNotifier(appUserModelId_);
    } catch (const winrt::hresult_error& e) {
        throw std::runtime_error(winrt::to_string(e.message()));
    }
    initialised_ = true;
}

void ToastNotifications::show(std::uint32_t id, const std::string& title, const std::string& body)
{
    if (!initialised_)
        throw std::logic_error("The notification service is not initialised");
    XmlDocument xml = ToastNotificationManager::GetTemplateContent(ToastTemplateType::ToastText02);
    auto texts = xml.GetElementsByTagName(L"text");
    // Text nodes carry the words as plain text: nothing in a customer's name is read as markup.
    texts.Item(0).AppendChild(xml.CreateTextNode(wide(title)));
    texts.Item(1).AppendChild(xml.CreateTextNode(wide(body)));
    ToastNotification toast(xml);
    toast.Tag(std::to_wstring(id));
    try {
        ToastNotificationManager::CreateToastNotifier(appUserModelId_).Show(toast);
    } catch (const winrt::hresult_error& e) {
        throw std::runtime_error(winrt::to_string(e.message()));
    }
}

} // namespace vp

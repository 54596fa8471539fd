#include "documents/ui/document_screens.h"

#include "documents/customer_messages.h"
#include "documents/document_settings.h"
#include "orders/ui/order_document_hooks.h"
#include "shell/ui/screen_registry.h"

namespace vp::documents::ui {

void registerDocumentScreens(shell::ui::ScreenRegistry& registry)
{
    (void)registry;
    orders::ui::OrderDocumentHooks hooks;
    hooks.readyForPickupMessage = [](state::Container& container, const orders::OrderWithCustomer& row) {
        return readyForPickupMessage(row, container.read(documentSettingsProvider));
    };
    orders::ui::setOrderDocumentHooks(std::move(hooks));
}

} // namespace vp::documents::ui

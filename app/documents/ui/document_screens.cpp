#include "documents/ui/document_screens.h"

#include "documents/customer_messages.h"
#include "documents/document_settings.h"
#include "documents/ui/document_actions.h"
#include "orders/ui/order_screen_hooks.h"
#include "shell/ui/screen_registry.h"

namespace vp::documents::ui {

void registerDocumentScreens(shell::ui::ScreenRegistry& registry)
{
    (void)registry;
    auto& hooks = orders::ui::orderScreenHooks();
    hooks.readyForPickupMessage = [](state::Container& container, const orders::OrderWithCustomer& row) {
        return readyForPickupMessage(row, container.read(documentSettingsProvider));
    };
    hooks.collectionReminderMessage = [](state::Container& container, const orders::OrderWithCustomer& row) {
        return collectionReminderMessage(row, container.read(documentSettingsProvider));
    };
    hooks.documentActions = [](state::Container& container, const orders::OrderDetails& details, bool receipt,
                               QWidget* parent) -> QWidget* {
        return new DocumentActions(container, details, container.read(documentSettingsProvider), receipt, parent);
    };
}

} // namespace vp::documents::ui

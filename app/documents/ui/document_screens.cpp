#include "documents/ui/document_screens.h"

#include "documents/document_settings.h"
#include "documents/ui/document_actions.h"
#include "orders/ui/routes.h"
#include "shell/ui/screen_registry.h"

namespace vp::documents::ui {

void registerDocumentScreens(shell::ui::ScreenRegistry& registry)
{
    registry.fill<orders::ui::OrderDocumentActions>(
        [](const shell::ui::ScreenContext& context, const orders::OrderDetails& details, bool receipt,
           QWidget* parent) -> QWidget* {
            state::Container& container = context.container;
            return new DocumentActions(container, details, container.read(documentSettingsProvider), receipt, parent);
        });
    // On an order's page: what its "Print" buttons print.
    registry.addShortcut({.id = "print_document",
                          .keys = {kPrintKeys},
                          .run = [](const shell::ui::ScreenContext&, QWidget* page) { return printFromPage(page); }});
}

} // namespace vp::documents::ui

/*
 * Plugs the document features into the shell: it fills slots that other screens leave open and
 * adds a page, a menu entry and a shortcut. Most registrations hand over a function that the shell
 * calls later, so widgets and settings are made or read when a screen asks for them, not at
 * registration.
 */
#include "documents/ui/document_screens.h"

#include "documents/document_settings.h"
#include "documents/tag_settings.h"
#include "documents/ui/document_actions.h"
#include "documents/ui/order_tag_controls.h"
#include "documents/ui/signature_screen.h"
#include "documents/ui/tag_settings_section.h"
#include "documents/ui/test_print.h"
#include "orders/ui/routes.h"
#include "shell/ui/garment_tags_screen.h"
#include "shell/ui/more_menu.h"
#include "shell/ui/screen_registry.h"
#include "shell/ui/shop_settings_screen.h"
#include "kit/section_card.h"

namespace vp::documents::ui {

// The closures capture nothing; the container, page and parent arrive with each call.
void registerDocumentScreens(shell::ui::ScreenRegistry& registry)
{
    registry.fill<orders::ui::OrderDocumentActions>(
        [](const shell::ui::ScreenContext& context, const orders::OrderDetails& details, bool receipt,
           QWidget* parent) -> QWidget* {
            state::Container& container = context.container;
            // The settings are read as the row is made. A row already open keeps its values, and
            // one made after a change gets the new ones.
            return new DocumentActions(container, details, container.read(documentSettingsProvider), receipt, parent);
        });
    registry.fill<shell::ui::GarmentTagsCardsSlot>([](state::Container& container, QWidget* page) -> QWidget* {
        // The card is created with the page as its parent, which then deletes it.
        auto* card = new kit::SectionCard("How you tag", new TagSettingsSection(container), nullptr, page);
        card->setObjectName("howYouTagCard");
        return card;
    });
    registry.fill<shell::ui::MoreEntryLineSlot>(
        [](const std::string& entryId, state::RebuildScheduler& watcher) -> std::optional<std::string> {
            // The slot is asked about entries by id; an empty answer leaves the others without a
            // line from here.
            if (entryId != "garment_tags")
                return std::nullopt;
            return garmentTagsMoreLine(watcher.watch(tagSettingsProvider).style);
        });
    registry.fill<shell::ui::ShopSettingsTestPrint>(printTestPage);
    // Everyone signs their own documents, so everyone reaches their own signature.
    registry.addPage({.id = "my_signature",
                      .label = "My signature",
                      .icon = "draw",
                      .lowestRole = shell::ui::LowestRole::everyone,
                      .makePage = [](const shell::ui::ScreenContext& c) { return new SignatureScreen(c.container); }});
    // The pageId must equal the id of the page added above, or the entry would lead nowhere.
    registry.addMoreEntry({.id = "my_signature",
                           .title = "My signature",
                           .subtitle = "Printed on the invoices and receipts you give out",
                           .icon = "draw",
                           .lowestRole = shell::ui::LowestRole::everyone,
                           .pageId = "my_signature"});
    registerOrderTagControls(registry);
    // On an order's page: what its "Print" buttons print.
    registry.addShortcut({.id = "print_document",
                          .keys = {kPrintKeys},
                          .run = [](const shell::ui::ScreenContext&, QWidget* page) { return printFromPage(page); }});
}

} // namespace vp::documents::ui

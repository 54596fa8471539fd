/*
 * Opens the save dialog, adds a missing extension to its answer in a chained step, and turns an
 * exception thrown on the way into a failed future.
 */
#include "shell/ui/choose_save_location.h"

#include "platform/platform_services.h"

#include <exception>

namespace vp::shell::ui {

QFuture<ChosenPath> chooseSaveLocation(state::Container& container, const std::vector<FileTypeGroup>& types,
                                       const std::string& suggestedName)
{
    try {
        const auto& dialogs = container.read(fileDialogsProvider);
        // The types are captured by copy because the answer may come after the caller's list is
        // gone. A cancelled choice passes through unchanged.
        return dialogs->saveFile("Save as", types, suggestedName).then([types](ChosenPath chosen) -> ChosenPath {
            if (!chosen || types.empty() || types.front().extensions.empty() || hasAcceptedExtension(*chosen, types))
                return chosen;
            return *chosen + "." + types.front().extensions.front();
        });
    } catch (...) {
        return QtFuture::makeExceptionalFuture<ChosenPath>(std::current_exception());
    }
}

} // namespace vp::shell::ui

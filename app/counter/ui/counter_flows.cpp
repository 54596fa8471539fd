/*
 * Runs the dialogs that change the order being built. Each flow works out what its dialog shows,
 * opens it with a callback, and in that callback applies the pick to the state before calling
 * changed. The state is captured by reference, so each callback first checks a QPointer to the
 * screen and leaves the state alone once the screen is gone.
 */
#include "counter/ui/counter_flows.h"

#include "counter/discount_choice.h"
#include "counter/packages_panel.h"
#include "counter/ready_by.h"
#include "counter/ui/discount_dialog.h"
#include "kit/date_time_pickers.h"
#include "counter/ui/sell_package_dialog.h"
#include "pricing/discount_presets.h"
#include "shell/current_user.h"
#include "shell/staff.h"
#include "kit/snack_bar.h"

#include <QPointer>
#include <QWidget>

namespace vp::counter::ui {

using kit::pickReadyBy;
using kit::ReadyByPick;

void chooseDiscount(QWidget* screen, state::Container& container, NewOrderScreenState& state,
                    const CounterInputs& inputs, std::function<void()> changed)
{
    const auto presets = container.read(pricing::discountPresetsProvider);
    const auto user = container.read(shell::currentUserProvider)->state();
    // With no current user this is false, the same as for a user who may not manage.
    const bool canManage = user && shell::canManage(*user);
    auto model = discountDialogModel(state, inputs, presets, canManage);
    DiscountDialogContent content;
    // The model's first choice is "No discount", which the dialog offers itself.
    content.presets.assign(model.choices.begin() + (model.choices.empty() ? 0 : 1), model.choices.end());
    // Choices of "No discount", A and B leave the presets A and B, so preset index 0 means A. An
    // empty list of choices stays empty, because the start is then not moved past the end.
    content.canManage = model.showOtherAmount;
    content.otherAmountText = model.otherAmountText;
    QPointer<QWidget> page(screen);
    showDiscountDialog(screen, content,
                       [page, &state, presets = content.presets, changed = std::move(changed)](
                           std::optional<DiscountChoice> choice) {
                           if (!choice || !page)
                               return;
                           // The last branch does its work inside its condition: applyOtherAmount
                           // returns a refusal or nothing. Without a refusal control falls through
                           // to changed, as it does after the other two kinds of choice.
                           if (std::holds_alternative<NoDiscount>(*choice))
                               applyDiscountChoice(state, std::nullopt);
                           else if (const auto* preset = std::get_if<PresetDiscount>(&*choice))
                               applyDiscountChoice(state, presets.at(preset->index).preset);
                           else if (const auto refusal =
                                        applyOtherAmount(state, std::get<OtherDiscount>(*choice).amountText)) {
                               // The dialog refuses such a text itself; this keeps the order as it was.
                               kit::showMessage(page, *refusal);
                               return;
                           }
                           if (changed)
                               changed();
                       });
}

void sellPackage(QWidget* screen, NewOrderScreenState& state, const CounterInputs& inputs,
                 std::function<void()> changed)
{
    const auto model = sellPackageDialog(state, inputs);
    // Without a model there is nothing to choose from, so no dialog opens and changed is not
    // called.
    if (!model) {
        kit::showMessage(screen, kNoPackagesOnSale);
        return;
    }
    QPointer<QWidget> page(screen);
    showSellPackageDialog(screen, model->notice, model->choices,
                          [page, &state, changed = std::move(changed)](std::optional<std::string> packageId) {
                              if (!packageId || !page)
                                  return;
                              chooseSellPackage(state, *packageId);
                              if (changed)
                                  changed();
                          });
}

void pickDueDate(QWidget* screen, NewOrderScreenState& state, const CounterInputs& inputs, sql::DateTime shown,
                 std::function<void()> changed)
{
    // The time shown and the clock from the inputs together give the limits and the starting point
    // of the pickers.
    const auto range = dueDatePickerRange(shown, *inputs.clock);
    QPointer<QWidget> page(screen);
    pickReadyBy(screen, range.first, range.last, range.start, range.startHour, range.startMinute,
                [page, &state, changed = std::move(changed)](std::optional<ReadyByPick> pick) {
                    if (!pick || !page)
                        return;
                    // The qualified name picks the function in vp::counter that changes the state,
                    // not this dialog flow of the same name.
                    counter::pickDueDate(state, pick->day, pick->time.hour(), pick->time.minute());
                    if (changed)
                        changed();
                });
}

} // namespace vp::counter::ui

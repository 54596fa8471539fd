/*
 * Offers packages as a list of rows and answers with the id of the one clicked. There is no
 * confirm button: a click on a row writes the id to the shared result and accepts the dialog at
 * once. The function returns while the dialog is still open, so what the handlers need later is
 * copied into them.
 */
#include "counter/ui/sell_package_dialog.h"

#include "kit/choice_row.h"
#include "shell/error_hooks.h"
#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/text_button.h"
#include "kit/text_role.h"
#include "kit/theme.h"
#include "kit/theme_follower.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace vp::counter::ui {

using namespace kit;
using kit::ChoiceRow;
using shell::guarded;

namespace {

// About six packages show at once; more scroll.
constexpr int kChoicesMaxHeight = 420;

// The notice on a tinted panel with an info mark, so it reads apart from the choices.
QWidget* noticePanel(const std::string& text, QWidget* parent)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName("packageNotice");
    // The style sheet holds the colour as fixed text, so it has to be written again when the theme
    // changes. A QLabel is a QFrame too; the object name in the selector keeps the background and
    // round corners off the label inside.
    followTheme(panel, [panel] {
        panel->setStyleSheet(QStringLiteral("QFrame#packageNotice { background: %1; border-radius: 12px; }")
                                 .arg(cssColour(currentAppTheme().colors.secondaryContainer)));
    });
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(space::md, space::md, space::lg, space::md);
    row->setSpacing(space::md);
    // Aligned to the top so that the mark stays beside the first line when the notice wraps.
    row->addWidget(new IconMark("info", 20, panel, ThemeRole::onSecondaryContainer), 0, Qt::AlignTop);
    auto* label = plainText(text, TextStyle::body, panel);
    label->setObjectName("packageNoticeText");
    setTextRole(label, TextRole::onSecondaryContainer);
    row->addWidget(label, 1);
    return panel;
}

} // namespace

QDialog* showSellPackageDialog(QWidget* parent, std::optional<std::string> notice, std::vector<PackageOffer> offers,
                               std::function<void(std::optional<std::string>)> done)
{
    const QString title = QStringLiteral("Sell a package");
    auto [dialog, result] = newAnswerDialog<std::string>(parent, "sellPackageDialog", title, std::move(done));
    dialog->setFixedWidth(440);

    auto* col = dialogColumn(dialog, title, 0);
    col->addSpacing(space::md);
    // Only the presence of a notice is tested, so an empty string would still make a panel.
    if (notice) {
        col->addWidget(noticePanel(*notice, dialog));
        col->addSpacing(space::sm);
    }

    // A shop with many packages gets a list that scrolls; the title and "Cancel" stay in view.
    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName("packageChoices");
    scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the width of the scroll area, which matters because the horizontal scroll bar
    // is turned off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area asks for a size that follows its rows, so a short list need not take the full
    // maximum height.
    scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    scroll->setMaximumHeight(kChoicesMaxHeight);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    scroll->setWidget(list);
    col->addWidget(scroll, 1);

    // Stays null when there are no offers; the keyboard focus then goes to "Cancel".
    QAbstractButton* first = nullptr;
    for (const PackageOffer& offer : offers) {
        auto* row = new ChoiceRow(offer.title, offer.subtitle, offer.note, ChoiceRow::Mark::none, list);
        row->setObjectName("packageChoice");
        row->setProperty("packageId", QString::fromStdString(offer.packageId));
        rows->addWidget(row);
        if (!first)
            first = row;
        // The id is copied because the offers are gone once this function returns, long before a
        // click. A second click before the dialog has closed finds the result filled, so the first
        // choice stands.
        QObject::connect(row, &QAbstractButton::clicked, dialog, guarded([dialog, result, id = offer.packageId] {
                             if (result->has_value())
                                 return;
                             *result = id;
                             dialog->accept();
                         }));
    }

    auto* cancel = addDialogButtons(dialog, col, 16).cancel;

    // No field here: the first package has the keyboard, so Space sells it and Tab walks on.
    (first ? static_cast<QWidget*>(first) : cancel)->setFocus();
    dialog->open();
    return dialog;
}

} // namespace vp::counter::ui

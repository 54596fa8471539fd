/*
 * Asks for a weight in kilograms, and askWeightAndAdd turns the answer into an order line. The
 * field's text is the one source: each edit works out the preview and the state of the confirm
 * button from it, and submitting parses it once more. parseWeight decides both times, so the
 * button and the answer follow the same rule.
 */
#include "counter/ui/weight_dialog.h"

#include "counter/item_lines.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace vp::counter::ui {

using namespace kit;
using shell::guarded;

namespace {

// A line edit with a unit painted at its end, outside the text.
class UnitField : public QLineEdit {
public:
    // The right text margin is the unit's width plus 12, so typed text ends before the unit. The
    // width is measured on unit_ because the parameter has already been moved from.
    UnitField(QString unit, QWidget* parent) : QLineEdit(parent), unit_(std::move(unit))
    {
        setMinimumHeight(kControlHeight);
        QMargins m = textMargins();
        m.setRight(fontMetrics().horizontalAdvance(unit_) + 12);
        setTextMargins(m);
    }

protected:
    // The base class paints first and the unit goes on top, ending 12 pixels from the right edge:
    // at x 288 in a field 300 wide. The inset must match the 12 in the constructor's margin. The
    // colour is read at each paint, so a repaint picks up the current theme.
    void paintEvent(QPaintEvent* event) override
    {
        QLineEdit::paintEvent(event);
        QPainter p(this);
        p.setPen(currentAppTheme().colors.onSurfaceVariant);
        p.drawText(rect().adjusted(0, 0, -12, 0), Qt::AlignRight | Qt::AlignVCenter, unit_);
    }

private:
    QString unit_;
};

} // namespace

QDialog* askWeight(QWidget* parent, const std::string& itemName, std::int64_t unitPricePerKg,
                   std::optional<double> currentWeight, std::function<void(std::optional<double>)> done)
{
    const QString title = QStringLiteral("Weight of ") + QString::fromStdString(itemName);
    const auto [dialog, result] = newAnswerDialog<double>(parent, "weightDialog", title, std::move(done));
    dialog->setFixedWidth(380);

    auto* col = dialogColumn(dialog, title, 0);
    col->addSpacing(space::lg);

    auto* caption = plainLabel(QStringLiteral("Weight"), dialog);
    caption->setObjectName("weightLabel");
    caption->setFont(themeFont(TextStyle::label));
    setTextRole(caption, TextRole::onSurfaceVariant);
    col->addWidget(caption);
    col->addSpacing(space::snug);

    auto* field = new UnitField(QStringLiteral("kg"), dialog);
    field->setObjectName("weightField");
    field->setAccessibleName(QStringLiteral("Weight"));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    caption->setBuddy(field);
    if (currentWeight) {
        // The field paints the unit itself, so a text such as "2.5 kg" is cut to "2.5". The 3 is
        // the length of " kg", and the size test leaves a text alone that is nothing but the
        // suffix.
        std::string text = shell::formatWeight(*currentWeight);
        if (text.size() > 3 && text.ends_with(" kg"))
            text.resize(text.size() - 3);
        field->setText(QString::fromStdString(text));
    }
    col->addWidget(field);

    col->addSpacing(10);
    auto* preview = plainLabel(QString(), dialog);
    preview->setObjectName("weightPreview");
    QFont previewFont = themeFont(TextStyle::body);
    previewFont.setWeight(QFont::DemiBold);
    preview->setFont(previewFont);
    col->addWidget(preview);

    const DialogButtons buttons = addDialogButtons(dialog, col, 20);
    auto* confirm = addMainButton(buttons, currentWeight ? QStringLiteral("Save") : QStringLiteral("Add"),
                                  "confirmWeightButton");

    const auto follow = [field, preview, confirm, unitPricePerKg] {
        const std::string text = field->text().toStdString();
        preview->setText(QString::fromStdString(weightPreview(text, unitPricePerKg)));
        confirm->setEnabled(parseWeight(text).has_value());
    };
    // Run once by hand because the starting text was set before the signal was connected; the
    // preview and button are then right before the first key.
    follow();
    QObject::connect(field, &QLineEdit::textChanged, dialog, guarded(follow));

    // A separate flag is needed because the result can still be empty after a submit, when the
    // text is no weight, so it cannot show that one has happened.
    auto closed = std::make_shared<bool>(false);
    const auto submit = [dialog = dialog, field, result = result, closed] {
        if (*closed)
            return;
        *closed = true;
        *result = parseWeight(field->text().toStdString());
        dialog->accept();
    };
    QObject::connect(confirm, &QPushButton::clicked, dialog, guarded(submit));
    // A disabled button does not react to Enter, so the field is connected as well. This is the
    // path by which text that is no weight closes the dialog.
    QObject::connect(field, &QLineEdit::returnPressed, dialog, guarded(submit));

    field->setFocus();
    // With the old weight selected, the first digit typed replaces it.
    field->selectAll();
    dialog->open();
    return dialog;
}

// The page is captured by reference and must outlive the dialog, while item, service and price are
// copied. The unit price is worked out once, at opening, and serves only the preview;
// addWeighedLine gets the price itself together with the state at the time of the answer.
QDialog* askWeightAndAdd(const NewOrderPageContext& page, QWidget* parent, const db::GarmentType& item,
                         const db::Service& service, const db::Price& price)
{
    const std::int64_t unitPrice = priceAtCurrentSpeed(page.state, page.inputs, price);
    return askWeight(parent, item.name, unitPrice, std::nullopt,
                     [&page, item, service, price](std::optional<double> weight) {
                         if (!weight)
                             return;
                         addWeighedLine(page.state, page.inputs, item, service, price, *weight);
                         page.changed();
                     });
}

} // namespace vp::counter::ui

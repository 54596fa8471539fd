#include "kit/chip.h"

#include <QStyle>
#include <QVariant>

namespace vp::kit {

namespace {

const char* lookName(Chip::Look look)
{
    switch (look) {
    case Chip::Look::compact:
        return "compact";
    case Chip::Look::stage:
        return "stage";
    case Chip::Look::standard:
        break;
    }
    return "standard";
}

} // namespace

Chip::Chip(const QString& text, const QString& objectName, QWidget* parent, Look look)
    // A button reads "&" as the mark of a shortcut key; "Wash & Iron" means it.
    : QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), parent)
{
    setObjectName(objectName);
    // The style sheet reads these, so they are set before the chip is first polished.
    setProperty("vpChip", true);
    setProperty("vpChipLook", QString::fromLatin1(lookName(look)));
    setCheckable(look != Look::stage);
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
}

void Chip::setReached(bool reached)
{
    if (property("vpDone").toBool() == reached && property("vpDone").isValid())
        return;
    setProperty("vpDone", reached);
    // The style sheet reads the property when the chip is polished: once shown, it is again.
    if (testAttribute(Qt::WA_WState_Polished)) {
        style()->unpolish(this);
        style()->polish(this);
        update();
    }
}

} // namespace vp::kit

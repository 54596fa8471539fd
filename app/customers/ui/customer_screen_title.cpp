/*
 * Keeps a title's whole text in a dynamic property and shows as much of it as fits. Each fitting
 * starts from that stored text, so a name cut on a narrow page comes back in full on a wide one.
 * TitleFitter fits the label again when its size or font changes.
 */
#include "customers/ui/customer_screen_title.h"

#include <QEvent>
#include <QLabel>

namespace vp::customers::ui {

namespace {

const char* const kWholeTitle = "vpWholeTitle";

void fit(QLabel* title)
{
    const QString whole = title->property(kWholeTitle).toString();
    const int room = title->contentsRect().width();
    // A label without a width yet takes the whole text; the resize that gives it one fits it
    // properly.
    const QString shown = room > 0 ? title->fontMetrics().elidedText(whole, Qt::ElideRight, room) : whole;
    title->setText(shown);
    title->setToolTip(shown == whole ? QString() : whole);
}

class TitleFitter : public QObject {
public:
    explicit TitleFitter(QLabel* title) : QObject(title) { title->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)
            fit(static_cast<QLabel*>(watched));
        // False lets the label handle the event itself as well.
        return false;
    }
};

} // namespace

void setPageTitle(QLabel* title, const QString& text)
{
    if (!title->findChild<TitleFitter*>(QString(), Qt::FindDirectChildrenOnly)) {
        new TitleFitter(title);
        // The title takes the room the bar leaves it rather than widening the page.
        title->setSizePolicy(QSizePolicy::Ignored, title->sizePolicy().verticalPolicy());
        title->setMinimumWidth(0);
    }
    title->setProperty(kWholeTitle, text);
    fit(title);
}

} // namespace vp::customers::ui

/*
 * Keeps a strip in step with the outcome of the update check and opens the update dialog from it.
 * The constructor builds the row once, subscribes to updateInfoProvider and then sends the value
 * already there down the same path, so nothing waits for the next change. That path ends in show,
 * which stores the update, sets the text and colours and decides whether the strip is visible. A
 * left click or the Return, Enter or Space key leads to open, which works from the stored update.
 */
#include "backoffice/ui/update_banner.h"

#include "backoffice/ui/update_dialog.h"
#include "backoffice/update_check.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/theme_follower.h"
#include "shell/error_hooks.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace vp::backoffice::ui {

using namespace kit;

std::string updateBannerText(const UpdateInfo& info)
{
    if (info.mandatory)
        return "Please update Vostrapine to " + info.version + " to keep everything working.";
    return "Update available: Vostrapine " + info.version;
}

UpdateBanner::UpdateBanner(state::Container& container, QWidget* parent) : QFrame(parent), container_(container)
{
    setObjectName("updateBanner");
    setCursor(Qt::PointingHandCursor);
    // Tab can reach the strip but a click gives it no focus; without this policy keyPressEvent
    // would get no keys.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(space::lg, space::sm, space::lg, space::sm);
    row->setSpacing(space::sm);
    // The icon follows the theme at every paint; one of the two shows, as the strip's colours.
    auto* mark = new IconMark("system_update", 18, this, ThemeRole::onPrimaryContainer);
    mark->setObjectName("updateBannerIcon");
    row->addWidget(mark);
    auto* requiredMark = new IconMark("system_update", 18, this, ThemeRole::onErrorContainer);
    requiredMark->setObjectName("updateBannerRequiredIcon");
    requiredMark->hide();
    row->addWidget(requiredMark);
    text_ = plainLabel(QString(), this);
    text_->setObjectName("updateBannerText");
    text_->setWordWrap(true);
    row->addWidget(text_, 1);
    auto* word = plainLabel("Update", this);
    word->setObjectName("updateBannerAction");
    QFont bold = word->font();
    bold.setBold(true);
    word->setFont(bold);
    row->addWidget(word);
    followTheme(this, [this] { paintColours(); });
    setVisible(false);
    const auto shown = [this](const UpdateCheckValue& value) {
        // A value without a result counts as no update, so the strip hides.
        show(value.hasValue() ? value.value() : std::nullopt);
    };
    watch_ = container_.listen<UpdateCheckValue>(updateInfoProvider, shown);
    shown(container_.read(updateInfoProvider));
}

QString UpdateBanner::text() const { return text_->text(); }

void UpdateBanner::show(const std::optional<UpdateInfo>& update)
{
    update_ = update;
    if (update_)
        text_->setText(QString::fromStdString(updateBannerText(*update_)));
    // Needs update_ to be set already, since the colours and the icon depend on whether the update
    // is mandatory.
    paintColours();
    setVisible(update_.has_value());
}

void UpdateBanner::paintColours()
{
    const auto& colors = currentAppTheme().colors;
    const bool required = update_ && update_->mandatory;
    const QColor background = required ? colors.errorContainer : colors.primaryContainer;
    const QColor foreground = required ? colors.onErrorContainer : colors.onPrimaryContainer;
    // The name selector keeps the background on the strip itself, while the second rule reaches
    // the labels inside it.
    setStyleSheet(QString("#updateBanner { background: %1; } #updateBanner QLabel { color: %2; }")
                      .arg(background.name(), foreground.name()));
    // The marks are found by the object names given in the constructor, so a name changed there
    // must change here too.
    if (auto* mark = findChild<IconMark*>("updateBannerIcon"))
        mark->setVisible(!required);
    if (auto* mark = findChild<IconMark*>("updateBannerRequiredIcon"))
        mark->setVisible(required);
}

void UpdateBanner::open()
{
    if (update_)
        shell::runGuarded([&] { showUpdateDialog(this, container_, *update_); });
}

void UpdateBanner::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the strip and let go outside it opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        open();
    QFrame::mouseReleaseEvent(event);
}

void UpdateBanner::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        open();
        // Returning without the base call leaves the event accepted, so the key does not travel on
        // to the parent.
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace vp::backoffice::ui

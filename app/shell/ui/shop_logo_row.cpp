/*
 * Draws the shop logo in a small rounded box and starts the work of replacing or removing it. The
 * stored text comes in through showLogo, which redraws the box and sets the buttons. Choosing and
 * removing write to the database and leave the picture alone, so the box changes when showLogo is
 * next given the new text. Both actions share one busy flag, set before the asynchronous work and
 * cleared in a continuation that runs on the application object's thread.
 */
#include "shell/ui/shop_logo_row.h"

#include "database/database_providers.h"
#include "platform/platform_services.h"
#include "platform/while_alive.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/permissions.h"
#include "shell/shop_logo.h"
#include "kit/filled_button.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/snack_bar.h"
#include "kit/text_button.h"
#include "kit/theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace vp::shell::ui {

using namespace kit;

namespace {

constexpr int kBox = 72;
constexpr int kCorner = 8;

// A theme may leave outlineVariant unset, which makes the colour invalid; the stronger outline
// colour then stands in.
QColor boxBorder()
{
    const auto& c = currentAppTheme().colors;
    return c.outlineVariant.isValid() ? c.outlineVariant : c.outline;
}

// The logo fitted into the box, or the image icon, clipped to the rounded shape with its border.
QPixmap boxPicture(const std::optional<QImage>& logo, qreal ratio)
{
    // The pixmap is sized in device pixels and drawn in logical ones: at a ratio of 2 it holds 144
    // × 144 pixels but still fills the 72 px box.
    QPixmap pixmap(QSize(kBox, kBox) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    // The half pixel inset centres the 1 px border on 0.5 and 71.5, so the whole line falls inside
    // the box instead of losing its outer half.
    const QRectF outline(0.5, 0.5, kBox - 1, kBox - 1);
    shape.addRoundedRect(outline, kCorner, kCorner);
    p.save();
    p.setClipPath(shape);
    if (logo) {
        // Leaves at least 4 px free on each side. At a ratio of 1, a 400 × 200 logo becomes 64 ×
        // 32 and is drawn from (4, 20).
        const QImage fitted = logo->scaled(QSize(kBox - 8, kBox - 8) * ratio, Qt::KeepAspectRatio,
                                           Qt::SmoothTransformation);
        const QSizeF size = QSizeF(fitted.size()) / ratio;
        p.drawImage(QRectF(QPointF((kBox - size.width()) / 2, (kBox - size.height()) / 2), size), fitted);
    } else {
        paintIcon(p, "image", QRectF(kBox / 2.0 - 16, kBox / 2.0 - 16, 32, 32),
                  currentAppTheme().colors.onSurfaceVariant);
    }
    // The clip ends before the border is drawn, as it would cut off the outer half of the line.
    p.restore();
    p.setPen(QPen(boxBorder(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    return pixmap;
}

const std::vector<FileTypeGroup>& pictureTypes()
{
    static const std::vector<FileTypeGroup> types{{"Images", {"png", "jpg", "jpeg"}}};
    return types;
}

} // namespace

ShopLogoRow::ShopLogoRow(state::Container& container, QWidget* parent) : QWidget(parent), container_(container)
{
    setObjectName("shopLogoRow");
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    box_ = new QLabel(this);
    box_->setObjectName("shopLogoBox");
    box_->setFixedSize(kBox, kBox);
    box_->setAccessibleName("Shop logo");
    line->addWidget(box_, 0, Qt::AlignVCenter);
    line->addSpacing(space::md);
    pick_ = new QPushButton("Add logo", this);
    pick_->setObjectName("pickLogoButton");
    pick_->setAutoDefault(false);
    FilledButtonStyle{std::nullopt, QSize(0, 40)}.applyTo(*pick_);
    connect(pick_, &QPushButton::clicked, this, guarded([this] { pickShopLogo(); }));
    line->addWidget(pick_, 0, Qt::AlignVCenter);
    line->addSpacing(space::sm);
    remove_ = textButton("Remove", "removeLogoButton", this);
    connect(remove_, &QPushButton::clicked, this, guarded([this] { removeLogo(); }));
    line->addWidget(remove_, 0, Qt::AlignVCenter);
    line->addStretch();
    showLogo(std::nullopt);
}

void ShopLogoRow::showLogo(const std::optional<std::string>& logoText)
{
    // The first call, from the constructor, passes none while shownText_ is none as well. The
    // empty label's pixmap has a cache key of 0, and that lets the call through to draw the icon.
    if (shownText_ == logoText && box_->pixmap().cacheKey() != 0)
        return;
    shownText_ = logoText;
    hasLogo_ = logoText && !logoText->empty();
    // A damaged text still counts as a logo, so it can be changed or removed; the box shows the
    // icon for it.
    const std::optional<QImage> logo = hasLogo_ ? pictureFromText(*logoText) : std::nullopt;
    box_->setPixmap(boxPicture(logo, devicePixelRatioF()));
    pick_->setText(hasLogo_ ? "Change logo" : "Add logo");
    remove_->setVisible(hasLogo_);
}

// The flag backs up the disabled buttons, because pickShopLogo and removeLogo are public and can
// be called without a click.
void ShopLogoRow::setBusy(bool busy)
{
    busy_ = busy;
    pick_->setEnabled(!busy);
    remove_->setEnabled(!busy);
}

void ShopLogoRow::pickShopLogo()
{
    if (busy_)
        return;
    setBusy(true);
    QFuture<ChosenPath> chosen;
    // If the dialog fails at once, no continuation gets attached that could clear the busy flag,
    // so it is cleared here before the error goes on.
    try {
        chosen = container_.read(fileDialogsProvider)->openFile("Choose the shop logo", pictureTypes());
    } catch (...) {
        setBusy(false);
        throw;
    }
    chosen.then(QCoreApplication::instance(), whileAlive(this, [this](QFuture<ChosenPath> done) {
        ChosenPath path;
        // A dialog that could not be shown goes to the error hook; a cancel ends quietly.
        if (!runGuarded([&] { path = done.result(); }) || !path) {
            setBusy(false);
            return;
        }
        // Read after the dialog has closed and copied into the job, so the worker has no need of
        // the container.
        const auto actor = container_.read(currentUserProvider)->state();
        // Reading and scaling a photo takes a moment: it runs with the write, on the worker.
        container_.read(db::databaseProvider)
            ->run([file = *path, actor](sql::Connection& c) { storeShopLogo(c, actor, logoTextFromFile(file)); })
            .then(QCoreApplication::instance(), whileAlive(this, [this](QFuture<void> stored) {
                setBusy(false);
                try {
                    // The future has already finished; waiting on it rethrows what the job threw,
                    // which sorts the outcome into the branches below.
                    stored.waitForFinished();
                    showMessage(this, kLogoSaved);
                } catch (const PermissionError& e) {
                    showMessage(this, e.what());
                } catch (...) {
                    // The file, its picture or the write: the old logo stays either way.
                    showMessage(this, kPictureUnreadable);
                }
            }));
    }));
}

void ShopLogoRow::removeLogo()
{
    if (busy_)
        return;
    setBusy(true);
    const auto actor = container_.read(currentUserProvider)->state();
    container_.read(db::databaseProvider)
        ->run([actor](sql::Connection& c) { removeShopLogo(c, actor); })
        .then(QCoreApplication::instance(), whileAlive(this, [this](QFuture<void> done) {
            setBusy(false);
            // A refusal is shown in its own words, any other error passes on to runGuarded, and
            // success adds no message.
            runGuarded([&] {
                try {
                    done.waitForFinished();
                } catch (const PermissionError& e) {
                    showMessage(this, e.what());
                }
            });
        }));
}

} // namespace vp::shell::ui

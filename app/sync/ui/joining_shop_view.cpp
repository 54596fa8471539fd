/*
 * Lays out the waiting page for a join, with a fixed heading and text and one line that changes.
 * That line is status_, which starts hidden and is filled, shown, emptied and hidden by
 * showStatus() alone. The view keeps no copy of the status, so each call decides afresh.
 */
#include "sync/ui/joining_shop_view.h"

#include "kit/async_value_view.h"
#include "kit/metrics.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vp::sync::ui {

using namespace kit;

namespace {

constexpr int kMargin = 32;

QLabel* centred(const QString& text, QWidget* parent, const char* objectName)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(objectName);
    // Plain text keeps a message with angle brackets from being read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignHCenter);
    l->setWordWrap(true);
    return l;
}

} // namespace

JoiningShopView::JoiningShopView(QWidget* parent) : QWidget(parent)
{
    setObjectName("joiningShopView");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    col->setSpacing(0);
    // This stretch and the one at the end share the spare height, which centres the column.
    col->addStretch();
    auto* circle = new ProgressCircle(this);
    circle->setObjectName("joiningProgress");
    col->addWidget(circle, 0, Qt::AlignHCenter);
    col->addSpacing(24);
    auto* title = centred(kJoiningTitle, this, "joiningTitle");
    title->setFont(themeFont(TextStyle::headlineSmall));
    col->addWidget(title);
    col->addSpacing(8);
    auto* text = centred(kJoiningText, this, "joiningText");
    col->addWidget(text);
    col->addSpacing(space::lg);
    status_ = centred(QString(), this, "joiningStatus");
    setTextRole(status_, TextRole::error);
    status_->hide();
    col->addWidget(status_);
    col->addStretch();
}

void JoiningShopView::showStatus(const SyncStatus& status)
{
    // Both parts are needed: an error without a message shows nothing, and neither does a message
    // that comes with another phase.
    const bool trouble = status.phase == SyncPhase::error && status.message;
    status_->setText(trouble ? QString::fromStdString(*status.message) : QString());
    status_->setVisible(trouble);
}

} // namespace vp::sync::ui

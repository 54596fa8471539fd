#pragma once

#include "backoffice/update_manifest.h"
#include "platform/state/container.h"

#include <QFrame>

#include <optional>
#include <string>

class QLabel;

namespace vp::backoffice::ui {

// "Update available: Vostrapine " + version, or for a required update "Please update
// Vostrapine to " + version + " to keep everything working."
std::string updateBannerText(const UpdateInfo& info);

// The strip at the top of the home shell: it takes no room unless the update check found a
// newer version; then it names it, in the error container's colours when the update is
// required, and a click anywhere on it opens the update dialog.
class UpdateBanner : public QFrame {
    Q_OBJECT
public:
    explicit UpdateBanner(state::Container& container, QWidget* parent = nullptr);

    const std::optional<UpdateInfo>& update() const { return update_; }
    QString text() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void show(const std::optional<UpdateInfo>& update);
    void paintColours();
    void open();

    state::Container& container_;
    state::Subscription watch_;
    std::optional<UpdateInfo> update_;
    QLabel* text_;
};

} // namespace vp::backoffice::ui

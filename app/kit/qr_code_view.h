#pragma once

#include <QPixmap>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace vp::kit {

// The modules of one QR symbol, row by row.
struct QrModules {
    int size = 0; // modules per side
    std::vector<std::uint8_t> dark;

    bool isDark(int row, int column) const
    {
        return dark[static_cast<std::size_t>(row * size + column)] != 0;
    }
};

// The text's bytes in byte mode at error correction level M, in the smallest version that
// holds them; none when the text is empty or too long for any version.
std::optional<QrModules> encodeQr(const std::string& text);

// Draws the symbol into the top-left square of the canvas whose side is the canvas's smaller
// dimension: the square white, the side divided into size + 8 steps so 4 steps of white stay
// on every edge, and each dark module a black square half a unit larger than a step so
// neighbours leave no seams. Without modules only the white square is drawn.
void paintQrCode(QPainter& painter, const QrModules* modules, QSizeF canvas);

// A QR code of a text filling the space it is given (its caller gives it a square). The code
// is encoded once per text and drawn into a cached picture; setting the same text again keeps
// the picture, and only a new text or a new size draws it again.
class QrCodeView : public QWidget {
    Q_OBJECT
public:
    explicit QrCodeView(std::string text = {}, QWidget* parent = nullptr);

    void setText(std::string text);
    const std::string& text() const { return text_; }
    const std::optional<QrModules>& modules() const { return modules_; }

    // How often the text was encoded and the picture drawn, for tests of the caching.
    int encodeCount() const { return encodes_; }
    int drawCount() const { return draws_; }

    QSize sizeHint() const override { return {180, 180}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string text_;
    std::optional<QrModules> modules_;
    QPixmap picture_;
    bool pictureCurrent_ = false;
    int encodes_ = 0;
    int draws_ = 0;
};

} // namespace vp::kit

/*
 * Turns a text into a grid of QR modules with libqrencode and shows it through a cached pixmap.
 * setText encodes and marks the picture stale, and the next paintEvent redraws it through
 * paintQrCode before copying it to the widget. A text that cannot be encoded leaves modules_ empty
 * and shows as a bare white square.
 */
#include "kit/qr_code_view.h"

#include <QPainter>

#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace vp::kit {

std::optional<QrModules> encodeQr(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    // QRcode_encodeData always uses byte mode, whatever the characters, so a reader gets back
    // exactly these bytes.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(text.size()),
                          reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return std::nullopt;
    QrModules m;
    m.size = code->width;
    m.dark.resize(static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width));
    // libqrencode keeps a module's colour in the lowest bit of its byte; the other bits describe
    // its role and are dropped.
    for (std::size_t i = 0; i < m.dark.size(); ++i)
        m.dark[i] = code->data[i] & 1;
    return m;
}

void paintQrCode(QPainter& painter, const QrModules* modules, QSizeF canvas)
{
    const qreal side = std::min(canvas.width(), canvas.height());
    if (side <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, side, side), Qt::white);
    if (modules && modules->size > 0) {
        // A symbol of 21 modules on a side of 290 gives 290 / 29 = 10 per step, so the first
        // module starts at 40.
        const qreal step = side / (modules->size + 8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        for (int r = 0; r < modules->size; ++r)
            for (int c = 0; c < modules->size; ++c)
                if (modules->isDark(r, c))
                    painter.drawRect(
                        QRectF((c + 4) * step, (r + 4) * step, step + 0.5, step + 0.5));
    }
    painter.restore();
}

QrCodeView::QrCodeView(std::string text, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("qrCode"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setText(std::move(text));
}

void QrCodeView::setText(std::string text)
{
    // The count lets the constructor's first call through even when its text equals the still
    // empty text_.
    if (encodes_ > 0 && text == text_)
        return;
    text_ = std::move(text);
    modules_ = encodeQr(text_);
    ++encodes_;
    // The size may be unchanged, so paintEvent cannot tell from the pixels alone that the picture
    // is old.
    pictureCurrent_ = false;
    update();
}

void QrCodeView::paintEvent(QPaintEvent*)
{
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels to stay sharp: 180 units at a ratio of 1.5 make 270 pixels. A changed
    // ratio therefore also redraws.
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (pixels.isEmpty())
        return;
    if (!pictureCurrent_ || picture_.size() != pixels) {
        picture_ = QPixmap(pixels);
        picture_.setDevicePixelRatio(dpr);
        picture_.fill(Qt::transparent);
        QPainter p(&picture_);
        paintQrCode(p, modules_ ? &*modules_ : nullptr, QSizeF(size()));
        pictureCurrent_ = true;
        ++draws_;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
}

} // namespace vp::kit

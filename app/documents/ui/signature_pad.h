#pragma once

#include "documents/signature_strokes.h"

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <optional>

namespace vp::documents::ui {

// A white box with a thin border and rounded corners, as wide as its column and 480:180 in
// proportion, in the light and the dark theme alike: ink shows on it as on paper.
class SignatureBox : public QWidget {
    Q_OBJECT
public:
    explicit SignatureBox(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // Pad space to the box: the box width ÷ 480.
    double scale() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // What the box holds, painted over the white ground inside the rounded shape.
    virtual void paintContent(QPainter& painter) = 0;
};

// The pad the signature is drawn on with the mouse or a finger: a press starts a stroke, each
// move adds a point, all kept in pad space (480 × 180) so the stored picture does not depend on
// the size of the window.
class SignaturePad : public SignatureBox {
    Q_OBJECT
public:
    explicit SignaturePad(Strokes& strokes, QWidget* parent = nullptr);

    // A point of the box in pad space.
    QPointF toPadSpace(const QPointF& boxPoint) const;

signals:
    void strokesChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintContent(QPainter& painter) override;

private:
    Strokes& strokes_;
    bool drawing_ = false;
};

// The ink found in a chosen picture, as it will be stored, or "No ink found: slide towards
// Darker." when there is none.
class InkPreview : public SignatureBox {
    Q_OBJECT
public:
    explicit InkPreview(QWidget* parent = nullptr);

    void showInk(const std::optional<QByteArray>& png);
    bool showsInk() const { return !ink_.isNull(); }

protected:
    void paintContent(QPainter& painter) override;

private:
    QImage ink_;
};

inline constexpr const char* kNoInkFound = "No ink found: slide towards Darker.";

} // namespace vp::documents::ui

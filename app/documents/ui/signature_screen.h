#pragma once

#include "documents/signature_strokes.h"
#include "platform/state/container.h"

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

namespace vp::state {
class RebuildScheduler;
}

namespace vp::documents::ui {

class InkPreview;
class SignaturePad;

// What the signature page holds while it is open; it goes with the page.
struct SignatureScreenState {
    Strokes strokes;
    bool usePicture = false;
    // The chosen picture, decoded at 1200 pixels wide.
    std::optional<QImage> picture;
    double threshold = 128;
    // The ink found in the picture, ready to store.
    std::optional<QByteArray> inkPng;
    // A chosen picture is being read.
    bool busy = false;
};

inline constexpr int kSignaturePictureWidth = 1200;
inline constexpr std::int64_t kMostSignatureFileBytes = 2LL * 1024 * 1024;

inline constexpr const char* kSignatureSaved = "Signature saved. It prints on your invoices and receipts.";
inline constexpr const char* kSignInTheBoxFirst = "Sign in the box first";
inline constexpr const char* kChoosePictureFirst = "Choose a picture of your signature first";
inline constexpr const char* kSignatureNotSaved = "Your signature was not saved: ";
inline constexpr const char* kSignatureNotRemoved = "Your signature was not removed: ";

// The message for a picture file too large to read: its size in MB with one decimal.
std::string pictureTooLargeMessage(std::int64_t bytes);

// "My signature": the signed-in user draws their signature on a pad or takes it from a photo
// or scan, and stores it in their own staff row, from where their invoices and receipts print
// it. The page closes itself after a successful save; after a failed one it stays, with the
// reason in a snack bar.
class SignatureScreen : public QWidget {
    Q_OBJECT
public:
    explicit SignatureScreen(state::Container& container, QWidget* parent = nullptr);

    const SignatureScreenState& state() const { return state_; }

    // "Draw" or "Use a picture".
    void setUsePicture(bool usePicture);
    // "Choose a picture": the file dialog, the size check, then the picture read off the UI
    // thread. pictureSettled() follows every attempt that got past the dialog.
    void chooseSignaturePicture();
    // Reads the picture in `bytes` off the UI thread and, when it decodes, takes it with its own
    // threshold and ink; the earlier picture stays when it does not.
    void loadSignaturePicture(QByteArray bytes);
    // The slider moved: only the threshold changes.
    void setThreshold(int threshold);
    // The slider let go: the ink for the threshold.
    void refreshInk();
    // "Save signature".
    void commitSignature();
    // "Remove my signature".
    void removeSignature();
    // "Clear".
    void clearStrokes();

    SignaturePad* pad() const { return pad_; }

signals:
    // A chosen picture was read, or failed to be (after its message).
    void pictureSettled();
    // A save or a removal ended, stored or not.
    void writeSettled();

private:
    void rebuild();
    void setBusy(bool busy);
    void showStoredSignature(const std::optional<std::string>& text);
    void writeSignature(std::optional<std::string> text, bool closeAfter);

    state::Container& container_;
    state::RebuildScheduler* scheduler_;
    SignatureScreenState state_;
    bool writing_ = false;

    QLabel* intro_;
    QWidget* nowBlock_;
    QLabel* nowPicture_;
    QWidget* drawBlock_;
    SignaturePad* pad_;
    QWidget* pictureBlock_;
    QPushButton* choose_;
    QProgressBar* progress_;
    QWidget* inkBlock_;
    InkPreview* inkPreview_;
    QSlider* slider_;
    QPushButton* save_;
    QPushButton* clear_;
    QPushButton* remove_;
    QAbstractButton* drawChoice_;
    QAbstractButton* pictureChoice_;
};

} // namespace vp::documents::ui

/*
 * Runs the page on which the signed-in user draws a signature or takes one from a picture, then
 * saves or removes it. Work in progress lives in state_; the handlers change it and call
 * rebuild(), which sets texts, visibility and enabled buttons from it and from the current user.
 * Decoding a picture and writing to the database end in continuations on the application object's
 * thread, and the busy and writing_ flags keep a second job of the same kind from starting
 * meanwhile. After a successful write the current user is updated, and the stored signature shown
 * on the page is drawn from there.
 */
#include "documents/ui/signature_screen.h"

#include "database/database_providers.h"
#include "documents/signature_ink.h"
#include "documents/signature_store.h"
#include "documents/ui/signature_pad.h"
#include "platform/platform_services.h"
#include "platform/state/rebuild_scheduler.h"
#include "platform/while_alive.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/shop_logo.h"
#include "kit/filled_button.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/navigator.h"
#include "kit/page_title_bar.h"
#include "kit/scroll_column.h"
#include "kit/segment_button.h"
#include "kit/snack_bar.h"
#include "kit/text_button.h"
#include "kit/text_role.h"
#include "kit/wrap_layout.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QSlider>
#include <QThreadPool>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <memory>
#include <utility>

namespace vp::documents::ui {

using namespace kit;

namespace {

constexpr int kColumnWidth = 560;
constexpr int kNowHeight = 90;

// A picture read, with the threshold it suggests and the ink found at it.
struct ReadPicture {
    QImage picture;
    int threshold = kStartInkThreshold;
    std::optional<QByteArray> inkPng;
};

// Runs `job` on the shared thread pool; the future carries its result or its error.
template <class R, class F>
QFuture<R> offUiThread(F job)
{
    // A QPromise can be moved but not copied. Sharing it keeps the task from being tied to a
    // move-only object and keeps the promise alive until the job has ended.
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, job = std::move(job)]() mutable {
        try {
            promise->addResult(job());
        } catch (...) {
            // An exception must not leave a pool thread, as that would end the program. Stored
            // here, it is thrown again when the continuation asks for the result.
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// Runs on a pool thread, so it works only on its argument and touches neither widgets nor state_.
// Errors from decoding pass through to the future.
ReadPicture readSignaturePicture(const QByteArray& bytes)
{
    ReadPicture read;
    read.picture = rgbaPixels(shell::decodePicture(bytes, kSignaturePictureWidth));
    // The threshold is worked out from this picture, and the ink is found at it straight away, so
    // the slider position and the preview agree when the result arrives.
    read.threshold = otsuThreshold(read.picture);
    read.inkPng = documents::refreshInk(read.picture, read.threshold);
    return read;
}

const std::vector<FileTypeGroup>& pictureTypes()
{
    static const std::vector<FileTypeGroup> types{{"Pictures", {"png", "jpg", "jpeg"}}};
    return types;
}

QLabel* wrappedLabel(const QString& text, const char* name, QWidget* parent, TextRole role = TextRole::onSurface)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    setTextRole(label, role);
    return label;
}

// The stored signature 90 high on white, as it prints.
QPixmap nowPixmap(const QImage& signature, qreal ratio)
{
    // Scaled in device pixels: at a ratio of 2 the picture is made 180 pixels high, and setting
    // the ratio on the pixmap below makes it show 90 high but sharp.
    const QImage fitted = signature.scaledToHeight(static_cast<int>(kNowHeight * ratio), Qt::SmoothTransformation);
    QPixmap pixmap(fitted.size());
    // The ink is laid over white so that its transparent parts look like paper in a dark theme
    // too. The painter's own block ends its work on the pixmap before the pixmap is changed again.
    pixmap.fill(Qt::white);
    {
        QPainter p(&pixmap);
        p.drawImage(0, 0, fitted);
    }
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// Why a write failed, in words for the counter: the signature's own refusals say it all; the
// database's errors keep their text after a plain lead.
std::string failureReason(std::exception_ptr error)
{
    // Throwing the stored error again is how its type is found. SignatureError is caught ahead of
    // the general case so that its text goes out without the database lead.
    try {
        std::rethrow_exception(error);
    } catch (const SignatureError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("the database could not be written (") + e.what() + ").";
    } catch (...) {
        return "the database could not be written.";
    }
}

} // namespace

std::string pictureTooLargeMessage(std::int64_t bytes)
{
    // Counts 1,048,576 bytes to the MB with one decimal: 3,500,000 bytes reads "3.3 MB".
    return "That picture is " + QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 1).toStdString() +
           " MB. Choose one under 2 MB: crop it to just the signature, or take a screenshot of it.";
}

SignatureScreen::SignatureScreen(state::Container& container, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName("signatureScreen");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    addPageTitleBar(this, outer, "My signature")->setObjectName("signatureTitle");
    const ScrollColumn scroll =
        addCentredScrollColumn(outer, kColumnWidth, QMargins(space::lg, space::lg, space::lg, space::lg));
    QWidget* body = scroll.column;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(space::md);

    // 1. Whose signature it is.
    intro_ = wrappedLabel(QString(), "signatureIntro", body);
    col->addWidget(intro_);

    // 2. The signature stored now.
    nowBlock_ = new QWidget(body);
    nowBlock_->setObjectName("signatureNow");
    {
        auto* nowCol = new QVBoxLayout(nowBlock_);
        nowCol->setContentsMargins(0, 0, 0, 0);
        nowCol->setSpacing(space::snug);
        nowCol->addWidget(wrappedLabel("Your signature now:", "signatureNowLabel", nowBlock_, TextRole::onSurfaceVariant));
        nowPicture_ = new QLabel(nowBlock_);
        nowPicture_->setObjectName("signatureNowPicture");
        nowCol->addWidget(nowPicture_, 0, Qt::AlignLeft);
    }
    col->addWidget(nowBlock_);

    // 3. Draw or use a picture.
    {
        auto* choices = new QWidget(body);
        choices->setObjectName("signatureModes");
        auto* row = new QHBoxLayout(choices);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        drawChoice_ = new SegmentButton("Draw", "draw", SegmentButton::Place::first, choices);
        drawChoice_->setObjectName("drawChoice");
        pictureChoice_ = new SegmentButton("Use a picture", "image", SegmentButton::Place::last, choices);
        pictureChoice_->setObjectName("pictureChoice");
        drawChoice_->setChecked(true);
        row->addWidget(drawChoice_, 1);
        row->addWidget(pictureChoice_, 1);
        // Connected to clicked and not to toggled: rebuild() sets the checked state from code,
        // which does not emit clicked, so the handlers are not called in a circle.
        connect(drawChoice_, &QAbstractButton::clicked, this, shell::guarded([this] { setUsePicture(false); }));
        connect(pictureChoice_, &QAbstractButton::clicked, this, shell::guarded([this] { setUsePicture(true); }));
        col->addWidget(choices);
    }

    // 4. The pad.
    drawBlock_ = new QWidget(body);
    drawBlock_->setObjectName("drawBlock");
    {
        auto* drawCol = new QVBoxLayout(drawBlock_);
        drawCol->setContentsMargins(0, 0, 0, 0);
        drawCol->setSpacing(space::sm);
        drawCol->addWidget(wrappedLabel("Sign in the box with your finger or the mouse.", "drawHint", drawBlock_,
                                        TextRole::onSurfaceVariant));
        // The pad writes straight into state_.strokes by reference. There is no second copy to
        // keep in step, but whoever empties the list has to repaint the pad.
        pad_ = new SignaturePad(state_.strokes, drawBlock_);
        // Comes with the press and each further point, so the stored signature gives way as soon
        // as there is new ink.
        connect(pad_, &SignaturePad::strokesChanged, this, shell::guarded([this] { rebuild(); }));
        drawCol->addWidget(pad_);
    }
    col->addWidget(drawBlock_);

    // 5. The picture.
    pictureBlock_ = new QWidget(body);
    pictureBlock_->setObjectName("pictureBlock");
    {
        auto* picCol = new QVBoxLayout(pictureBlock_);
        picCol->setContentsMargins(0, 0, 0, 0);
        picCol->setSpacing(space::sm);
        picCol->addWidget(wrappedLabel("A photo or scan of your signature in dark ink on plain white paper, under 2 MB. "
                                       "The paper is removed and it is cropped to fit.",
                                       "pictureHint", pictureBlock_, TextRole::onSurfaceVariant));
        choose_ = outlinedButton("Choose a picture", "choosePictureButton", "upload", pictureBlock_);
        connect(choose_, &QPushButton::clicked, this, shell::guarded([this] { chooseSignaturePicture(); }));
        picCol->addWidget(choose_, 0, Qt::AlignLeft);
        progress_ = new QProgressBar(pictureBlock_);
        progress_->setObjectName("pictureBusy");
        // An empty range makes the bar show endless activity, as the decoding reports no progress.
        progress_->setRange(0, 0);
        progress_->setTextVisible(false);
        progress_->setMaximumHeight(4);
        picCol->addWidget(progress_);

        inkBlock_ = new QWidget(pictureBlock_);
        inkBlock_->setObjectName("inkBlock");
        auto* inkCol = new QVBoxLayout(inkBlock_);
        inkCol->setContentsMargins(0, 0, 0, 0);
        inkCol->setSpacing(space::sm);
        inkPreview_ = new InkPreview(inkBlock_);
        inkCol->addWidget(inkPreview_);
        inkCol->addWidget(wrappedLabel("Smudges or shadows showing? Slide towards Lighter. Lines missing? Slide "
                                       "towards Darker.",
                                       "sliderHint", inkBlock_, TextRole::onSurfaceVariant));
        auto* sliderRow = new QHBoxLayout;
        sliderRow->setSpacing(space::md);
        auto* lighter = new QLabel("Lighter", inkBlock_);
        setTextRole(lighter, TextRole::onSurfaceVariant);
        auto* darker = new QLabel("Darker", inkBlock_);
        setTextRole(darker, TextRole::onSurfaceVariant);
        slider_ = new QSlider(Qt::Horizontal, inkBlock_);
        slider_->setObjectName("thresholdSlider");
        slider_->setAccessibleName("Ink threshold");
        // Range and start value are set before the signals are connected, so setting them up does
        // not start a search for ink.
        slider_->setRange(kLowestInkThreshold, kHighestInkThreshold);
        slider_->setValue(kStartInkThreshold);
        sliderRow->addWidget(lighter);
        sliderRow->addWidget(slider_, 1);
        sliderRow->addWidget(darker);
        inkCol->addLayout(sliderRow);
        // Moving only sets the threshold; the ink is found again once the slider is let go (or
        // at each step of the keys, which have no letting go).
        connect(slider_, &QSlider::valueChanged, this, shell::guarded([this](int value) {
                    setThreshold(value);
                    if (!slider_->isSliderDown())
                        refreshInk();
                }));
        connect(slider_, &QSlider::sliderReleased, this, shell::guarded([this] { refreshInk(); }));
        picCol->addWidget(inkBlock_);
    }
    col->addWidget(pictureBlock_);

    // 6. The buttons.
    {
        auto* buttons = new QWidget(body);
        buttons->setObjectName("signatureButtons");
        auto* wrap = new WrapLayout(buttons, space::sm);
        wrap->setContentsMargins(0, space::xs, 0, 0);
        save_ = new QPushButton("Save signature", buttons);
        save_->setObjectName("saveSignatureButton");
        save_->setIcon(icon("check", ThemeRole::onPrimary));
        save_->setAutoDefault(false);
        FilledButtonStyle{std::nullopt, QSize(0, kControlHeight)}.applyTo(*save_);
        connect(save_, &QPushButton::clicked, this, shell::guarded([this] { commitSignature(); }));
        wrap->addWidget(save_);
        clear_ = textButton("Clear", "clearSignatureButton", buttons);
        connect(clear_, &QPushButton::clicked, this, shell::guarded([this] { clearStrokes(); }));
        wrap->addWidget(clear_);
        remove_ = textButton("Remove my signature", "removeSignatureButton", buttons);
        connect(remove_, &QPushButton::clicked, this, shell::guarded([this] { removeSignature(); }));
        wrap->addWidget(remove_);
        col->addWidget(buttons);
    }
    col->addStretch(1);

    // Comes after all the widgets because rebuild() touches nearly every one of them. The direct
    // call fills the page for the first time and also sets up the watch on the current user.
    scheduler_ = new state::RebuildScheduler(this, container_, [this] { rebuild(); });
    rebuild();
}

void SignatureScreen::rebuild()
{
    // Watched rather than read, so the page follows a change of user or of the stored signature.
    const auto& user = scheduler_->watch(shell::currentUserProvider)->state();
    const QString name = user ? QString::fromStdString(user->name) : QStringLiteral("You");
    intro_->setText(name + ": your signature prints on the invoices and receipts you give out, next to your name.");

    const std::optional<std::string> stored = user ? user->signature : std::nullopt;
    // An empty text counts as no signature, just like a missing one.
    const bool hasSignature = stored && !stored->empty();
    // Has to run before the next statement, which tests the pixmap set here.
    showStoredSignature(stored);
    // The stored signature shows only while there is no new work in either mode. Ink found in a
    // picture keeps it hidden even after switching back to drawing, because that ink is still
    // held.
    nowBlock_->setVisible(hasSignature && !nowPicture_->pixmap().isNull() && !hasInk(state_.strokes) &&
                          !state_.inkPng);

    // Both segments are set each time, so a click on the one already chosen cannot leave it
    // unchecked.
    drawChoice_->setChecked(!state_.usePicture);
    pictureChoice_->setChecked(state_.usePicture);
    drawBlock_->setVisible(!state_.usePicture);
    pictureBlock_->setVisible(state_.usePicture);

    choose_->setText(state_.picture ? "Choose another picture" : "Choose a picture");
    choose_->setEnabled(!state_.busy);
    progress_->setVisible(state_.busy);
    // The preview and slider appear once a picture has been read, even if no ink was found, since
    // moving the slider may still bring some out.
    inkBlock_->setVisible(state_.picture.has_value());

    // Stays enabled with nothing drawn or chosen; commitSignature() then answers with a message
    // saying what to do first.
    save_->setEnabled(!state_.busy && !writing_);
    clear_->setVisible(!state_.usePicture);
    // A damaged stored value shows no picture but can still be removed.
    remove_->setVisible(hasSignature);
    remove_->setEnabled(!writing_);
}

void SignatureScreen::showStoredSignature(const std::optional<std::string>& text)
{
    // Only a signature this program could have stored is shown; anything else counts as none.
    const std::optional<QImage> picture =
        text && isSignatureText(*text) ? shell::pictureFromText(*text) : std::nullopt;
    // An empty pixmap stands for no picture, and rebuild() hides the block on seeing it. The
    // device ratio is taken at each rebuild, so a later one suits the screen the window is on by
    // then.
    nowPicture_->setPixmap(picture ? nowPixmap(*picture, devicePixelRatioF()) : QPixmap());
}

void SignatureScreen::setBusy(bool busy)
{
    state_.busy = busy;
    rebuild();
}

void SignatureScreen::setUsePicture(bool usePicture)
{
    // Only the view changes. Strokes and picture are both kept, so switching back finds them as
    // they were, and commitSignature() saves the one whose mode is showing.
    state_.usePicture = usePicture;
    rebuild();
}

void SignatureScreen::clearStrokes()
{
    state_.strokes.clear();
    // The pad does not notice a change made to the list from outside, so it is told to repaint.
    pad_->update();
    rebuild();
}

void SignatureScreen::setThreshold(int threshold)
{
    // No rebuild here: until refreshInk() runs, state_.inkPng still holds the ink found at the
    // earlier threshold.
    state_.threshold = threshold;
}

void SignatureScreen::refreshInk()
{
    if (!state_.picture)
        return;
    // The namespace is needed because the member of the same name hides the free function. With no
    // ink at this threshold the result is empty; the preview then shows its message and
    // commitSignature() refuses to save.
    state_.inkPng = documents::refreshInk(*state_.picture, state_.threshold);
    inkPreview_->showInk(state_.inkPng);
    rebuild();
}

void SignatureScreen::chooseSignaturePicture()
{
    if (state_.busy)
        return;
    container_.read(fileDialogsProvider)
        ->openFile("Choose a picture of your signature", pictureTypes())
        .then(QCoreApplication::instance(), whileAlive(this, [this](QFuture<ChosenPath> done) {
                  ChosenPath path;
                  // A dialog that could not be shown goes to the error hook; a cancel ends quietly.
                  if (!shell::runGuarded([&] { path = done.result(); }) || !path)
                      return;
                  const QString file = QString::fromStdString(*path);
                  // The size decides before a byte is read: a large photo is refused at once.
                  const qint64 size = QFileInfo(file).size();
                  if (size > kMostSignatureFileBytes) {
                      showMessage(this, pictureTooLargeMessage(size));
                      // Sent after a refusal as well as after a decoding attempt; a cancelled
                      // dialog sends nothing.
                      emit pictureSettled();
                      return;
                  }
                  QFile reader(file);
                  // Stays empty if the file does not open. Reading one byte past the limit is
                  // enough to tell a file that is too large from one exactly at it, without
                  // loading the rest.
                  QByteArray bytes;
                  if (reader.open(QIODevice::ReadOnly))
                      bytes = reader.read(kMostSignatureFileBytes + 1);
                  if (bytes.size() > kMostSignatureFileBytes) {
                      // It grew since it was measured.
                      showMessage(this, pictureTooLargeMessage(bytes.size()));
                      emit pictureSettled();
                      return;
                  }
                  // An unreadable file is handled as a picture that does not decode.
                  loadSignaturePicture(std::move(bytes));
              }));
}

void SignatureScreen::loadSignaturePicture(QByteArray bytes)
{
    // Checked again here because another picture may have begun loading while the file dialog was
    // open.
    if (state_.busy)
        return;
    setBusy(true);
    // The job owns the bytes and does not capture the screen, so closing the page during decoding
    // does it no harm.
    offUiThread<ReadPicture>([bytes = std::move(bytes)] { return readSignaturePicture(bytes); })
        .then(QCoreApplication::instance(), whileAlive(this, [this](QFuture<ReadPicture> done) {
                  // Cleared before the result is asked for, since that may throw and the buttons
                  // have to come back either way.
                  setBusy(false);
                  try {
                      // Throws the job's error before anything in state_ has changed, so the
                      // earlier picture, threshold and ink stay together.
                      ReadPicture read = done.result();
                      state_.picture = std::move(read.picture);
                      state_.threshold = read.threshold;
                      state_.inkPng = std::move(read.inkPng);
                      // Without this, setting the slider would emit valueChanged and search again
                      // for ink that the job has already found. It lasts to the end of the try
                      // block.
                      const QSignalBlocker quiet(slider_);
                      slider_->setValue(read.threshold);
                      inkPreview_->showInk(state_.inkPng);
                      rebuild();
                  } catch (...) {
                      // Not a picture, cut off or too large in pixels: the earlier one stays.
                      showMessage(this, shell::kPictureUnreadable);
                  }
                  emit pictureSettled();
              }));
}

void SignatureScreen::commitSignature()
{
    if (writing_)
        return;
    const auto user = container_.read(shell::currentUserProvider)->state();
    if (!user)
        return;
    // Both modes end in text to store: the picture's PNG is encoded as Base64 here, while
    // drawnSignaturePng() returns its value ready to use. An empty value means there is nothing to
    // save, and the message depends on the mode.
    std::optional<std::string> value;
    if (state_.usePicture) {
        if (state_.inkPng)
            value = state_.inkPng->toBase64().toStdString();
    } else {
        value = drawnSignaturePng(state_.strokes);
    }
    if (!value) {
        showMessage(this, state_.usePicture ? kChoosePictureFirst : kSignInTheBoxFirst);
        return;
    }
    writeSignature(std::move(value), true);
}

void SignatureScreen::removeSignature()
{
    if (writing_)
        return;
    if (!container_.read(shell::currentUserProvider)->state())
        return;
    // No text stands for removal, and false keeps the page open afterwards.
    writeSignature(std::nullopt, false);
}

void SignatureScreen::writeSignature(std::optional<std::string> text, bool closeAfter)
{
    const auto user = container_.read(shell::currentUserProvider)->state();
    // Raised before the write is queued; the rebuild then disables Save and Remove, and both
    // handlers also check the flag.
    writing_ = true;
    rebuild();
    // The job gets copies of the user and the text, so it does not depend on this page while it
    // runs.
    container_.read(db::databaseProvider)
        ->run([user, text](sql::Connection& c) { return saveSignature(c, user, text); })
        .then(QCoreApplication::instance(), whileAlive(this, [this, text, closeAfter](QFuture<db::User> done) {
                  // Lowered before result() can throw, so a failed write can be tried again.
                  writing_ = false;
                  try {
                      // A failed write throws here, so the user held in memory changes only after
                      // the database has taken the new value.
                      const db::User stored = done.result();
                      auto* current = container_.read(shell::currentUserProvider).get();
                      // The person may have locked and someone else signed in meanwhile.
                      if (current->state() && current->state()->id == stored.id)
                          current->setSignedInUser(current->state()->copyWith(text));
                  } catch (...) {
                      // Kept in a variable because the error is used twice, for the message and
                      // for the log, and the second use throws it again to sort it by type.
                      const std::exception_ptr error = std::current_exception();
                      // closeAfter is true for a save and false for a removal, so it also selects
                      // the opening words of the message.
                      showMessage(this, (closeAfter ? kSignatureNotSaved : kSignatureNotRemoved) + failureReason(error));
                      // The database's own failures are also kept in the problem log.
                      try {
                          std::rethrow_exception(error);
                      } catch (const SignatureError&) {
                      } catch (...) {
                          shell::reportPlatformError(error, std::nullopt);
                      }
                      // Brings the buttons back. The page stays open with the drawing or picture
                      // untouched, ready for another try.
                      rebuild();
                      emit writeSettled();
                      return;
                  }
                  if (closeAfter) {
                      showMessage(this, kSignatureSaved);
                      // The user may have gone on to another page during the write; popping
                      // unconditionally would close that one instead.
                      if (auto* nav = kit::navigator(); nav && nav->current() == this)
                          nav->pop();
                  } else {
                      // A removal also drops the strokes on the pad, but a chosen picture and its
                      // ink remain.
                      state_.strokes.clear();
                      pad_->update();
                  }
                  // Also runs after a save has popped the page, so this object has to survive the
                  // pop() call itself.
                  rebuild();
                  emit writeSettled();
              }));
}

} // namespace vp::documents::ui

#include "documents/document_theme.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

#include <memory>
#include <mutex>
#include <stdexcept>

namespace vp::documents {

namespace {

constexpr const char* kRegular = ":/assets/fonts/NotoSans-Regular.ttf";
constexpr const char* kBold = ":/assets/fonts/NotoSans-Bold.ttf";

std::mutex themeMutex;
std::unique_ptr<const DocumentTheme> theme;

QString registerFace(const char* path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("The document font ") + path + " could not be read");
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        throw std::runtime_error(std::string("The document font ") + path + " could not be loaded");
    return families.front();
}

} // namespace

QFont DocumentTheme::font(double pointSize, bool bold) const
{
    QFont f(family);
    f.setPointSizeF(pointSize);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    // Outlines at their design widths: what is measured is what prints, at any resolution.
    f.setHintingPreference(QFont::PreferNoHinting);
    // No cosmetic shaping of Latin text: a ligature such as "fi" would reach a reader who
    // copies or searches the PDF as one odd character. Scripts that need shaping keep it.
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::PreferNoShaping));
    f.setKerning(true);
    return f;
}

const DocumentTheme& loadDocumentTheme()
{
    std::lock_guard lock(themeMutex);
    if (!theme) {
        const QString regular = registerFace(kRegular);
        const QString bold = registerFace(kBold);
        if (regular != bold)
            throw std::runtime_error("The document fonts are not one family");
        theme = std::make_unique<const DocumentTheme>(DocumentTheme{regular});
    }
    return *theme;
}

} // namespace vp::documents

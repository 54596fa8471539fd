#pragma once

// Reading a PDF as a reader would: the pictures on its pages as `pdfimages -list` lists them,
// its page sizes as `pdfinfo` gives them, and its pages rendered by Qt PDF.

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QTemporaryFile>

#include <stdexcept>
#include <string>
#include <vector>

namespace vp::test {

// Runs a poppler tool on the bytes written to a temporary file; its standard output.
inline QString runPdfTool(const QString& tool, QStringList arguments, const QByteArray& pdf)
{
    QTemporaryFile file(QDir::tempPath() + "/vp-pdf-XXXXXX.pdf");
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        throw std::runtime_error("Could not write the PDF for " + tool.toStdString());
    arguments << file.fileName();
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        throw std::runtime_error(tool.toStdString() + " failed: " + process.readAllStandardError().toStdString());
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct PdfPicture {
    int page = 0;
    int width = 0;
    int height = 0;
    std::string type;  // image, stencil, smask ...
    std::string color; // gray, rgb ...
    int bitsPerComponent = 0;
};

inline std::vector<PdfPicture> pdfPictures(const QByteArray& pdf)
{
    std::vector<PdfPicture> pictures;
    const QStringList lines = runPdfTool("pdfimages", {"-list"}, pdf).split('\n');
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(' ', Qt::SkipEmptyParts);
        if (f.size() < 9)
            continue;
        pictures.push_back({f[0].toInt(), f[3].toInt(), f[4].toInt(), f[2].toStdString(), f[5].toStdString(),
                            f[7].toInt()});
    }
    return pictures;
}

struct PdfFont {
    std::string name;
    bool embedded = false;
};

// The fonts the pages use, as pdffonts lists them.
inline std::vector<PdfFont> pdfFonts(const QByteArray& pdf)
{
    std::vector<PdfFont> fonts;
    const QStringList lines = runPdfTool("pdffonts", {}, pdf).split('\n');
    static const QRegularExpression row(QStringLiteral("^(\\S+)\\s.*\\s(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"));
    for (int i = 2; i < lines.size(); ++i)
        if (const auto m = row.match(lines[i]); m.hasMatch())
            fonts.push_back({m.captured(1).toStdString(), m.captured(2) == "yes"});
    return fonts;
}

// The size of each page in points, as pdfinfo reports them.
inline std::vector<QSizeF> pdfPageSizes(const QByteArray& pdf)
{
    std::vector<QSizeF> sizes;
    const QString info = runPdfTool("pdfinfo", {"-f", "1", "-l", "9999"}, pdf);
    static const QRegularExpression size(QStringLiteral("Page +\\d+ size: +([0-9.]+) x ([0-9.]+) pts"));
    for (auto it = size.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        sizes.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return sizes;
}

// The text of the pages in reading order, as pdftotext gives it.
inline QString pdfText(const QByteArray& pdf)
{
    QTemporaryFile file(QDir::tempPath() + "/vp-pdf-XXXXXX.pdf");
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        throw std::runtime_error("Could not write the PDF for pdftotext");
    QProcess process;
    process.start("pdftotext", {file.fileName(), "-"});
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        throw std::runtime_error("pdftotext failed: " + process.readAllStandardError().toStdString());
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace vp::test

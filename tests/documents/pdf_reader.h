#pragma once

// A PDF read the way a person's viewer reads it: the text poppler extracts, the page sizes and
// the fonts it lists. The tests write the bytes to a file and ask poppler's tools.

#include "support/temp_dir.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <string>
#include <vector>

namespace vp::test {

class PdfReader {
public:
    explicit PdfReader(const QByteArray& pdf)
    {
        QFile file(QString::fromStdString(file_));
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
            throw std::runtime_error("could not write the PDF for reading");
    }

    // pdftotext -layout: the text as it stands on the page, lines kept.
    QString text() const { return run("pdftotext", {"-layout", path(), "-"}); }
    // Every non-blank line of text(), with runs of blanks made one.
    QStringList lines() const
    {
        QStringList out;
        for (QString line : text().split(QLatin1Char('\n'))) {
            line = line.simplified();
            if (!line.isEmpty())
                out << line;
        }
        return out;
    }
    // "Pages", "Page size", "Title", … as pdfinfo lists them.
    QString info(const QString& key) const
    {
        const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(QRegularExpression::escape(key)),
                                    QRegularExpression::MultilineOption);
        return re.match(run("pdfinfo", {path()})).captured(1).trimmed();
    }
    int pages() const { return info("Pages").toInt(); }
    // Width and height of a page in points.
    std::pair<double, double> pageSize(int page = 1) const
    {
        const QString out = run("pdfinfo", {"-f", QString::number(page), "-l", QString::number(page), path()});
        const QRegularExpression re(QStringLiteral("Page\\s+%1 size:\\s*([0-9.]+) x ([0-9.]+) pts").arg(page));
        const auto m = re.match(out);
        if (!m.hasMatch())
            throw std::runtime_error("pdfinfo listed no size for the page");
        return {m.captured(1).toDouble(), m.captured(2).toDouble()};
    }
    // pdffonts: one entry per font, name and whether it is embedded.
    struct Font {
        QString name;
        bool embedded = false;
    };
    std::vector<Font> fonts() const
    {
        std::vector<Font> out;
        const QStringList rows = run("pdffonts", {path()}).split(QLatin1Char('\n'));
        for (int i = 2; i < rows.size(); ++i) {
            const QStringList cols = rows[i].simplified().split(QLatin1Char(' '));
            if (cols.size() < 5)
                continue;
            // name type [encoding words…] emb sub uni object ID
            out.push_back(Font{cols.front(), cols[cols.size() - 5] == QLatin1String("yes")});
        }
        return out;
    }
    // The pictures drawn on the pages (pdfimages -list), masks not counted.
    int images() const
    {
        int n = 0;
        const QStringList rows = run("pdfimages", {"-list", path()}).split(QLatin1Char('\n'));
        for (int i = 2; i < rows.size(); ++i) {
            const QStringList cols = rows[i].simplified().split(QLatin1Char(' '));
            if (cols.size() > 2 && cols[2] == QLatin1String("image"))
                ++n;
        }
        return n;
    }
    // The words with their boxes (pdftotext -bbox), in reading order.
    struct Word {
        QString text;
        double xMin, yMin, xMax, yMax;
        int page;
    };
    std::vector<Word> words() const
    {
        std::vector<Word> out;
        const QString html = run("pdftotext", {"-bbox", path(), "-"});
        const QRegularExpression page(QStringLiteral("<page "));
        const QRegularExpression word(QStringLiteral(
            "<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
        int pageNo = 0;
        for (auto it = word.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(0).startsWith(QLatin1String("<page"))) {
                ++pageNo;
                continue;
            }
            out.push_back(Word{m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                               m.captured(3).toDouble(), m.captured(4).toDouble(), pageNo});
        }
        return out;
    }
    QString path() const { return QString::fromStdString(file_); }

private:
    static QString run(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw std::runtime_error(program.toStdString() + " failed: " + p.readAllStandardError().toStdString());
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    TempDir dir_;
    std::string file_ = dir_.file("document.pdf");
};

} // namespace vp::test

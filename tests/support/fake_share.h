#pragma once

// Sharing that records what it was handed, the file's bytes included (callers may remove a
// temporary file right after), and answers as the test says.

#include "platform/share.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp::test {

class FakeShare final : public Share {
public:
    struct Shared {
        std::string path;
        std::string fileName;
        QByteArray bytes;
        std::string text;
    };
    std::vector<Shared> shared;
    // Whether the user goes through with it (true) or cancels (false).
    bool goesThrough = true;

    QFuture<bool> shareFile(const std::string& path, const std::string& text) override
    {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly))
            return QtFuture::makeExceptionalFuture<bool>(
                std::make_exception_ptr(std::runtime_error("Could not share " + path + ": the file is not there")));
        shared.push_back({path, QFileInfo(file).fileName().toStdString(), file.readAll(), text});
        return QtFuture::makeReadyFuture(goesThrough);
    }
};

} // namespace vp::test

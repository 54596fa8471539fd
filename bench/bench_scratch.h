#pragma once

// The scratch folder of one benchmark run: the databases go under `root`, SQLite's own
// temporary files under `sqliteTemp`. Removed when the run ends.

#include <QTemporaryDir>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace vp::bench {

class Scratch {
public:
    Scratch()
    {
        if (!dir_.isValid())
            throw std::runtime_error("cannot create a temporary folder");
        root = dir_.path().toStdString();
        sqliteTemp = root + "/sqlite-temp";
        std::filesystem::create_directories(sqliteTemp);
    }

    std::string root;
    std::string sqliteTemp;

private:
    QTemporaryDir dir_;
};

} // namespace vp::bench

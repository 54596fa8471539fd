#pragma once

// A new shop's database for a benchmark, made by the program's own start (schema, indexes,
// seed) in a folder of the run's scratch, so the measured work meets the real tables.

#include "database/app_database.h"
#include "platform/paths.h"
#include "platform/sql/connection.h"

#include <QCoreApplication>
#include <QFuture>
#include <QObject>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace vp::bench {

// The database file of a new shop in `root`/`name`; SQLite's temporary files go to `sqliteTemp`.
inline std::string newShopDatabase(const std::string& root, const std::string& name, const std::string& sqliteTemp)
{
    const std::string folder = root + "/" + name;
    std::filesystem::create_directories(folder);
    const FixedPaths paths(folder, sqliteTemp);
    db::AppDatabase database(paths);
    auto file = database.run([](sql::Connection& c) { return std::string(sqlite3_db_filename(c.handle(), "main")); });
    QObject context;
    bool done = false;
    auto continued = file.then(&context, [&done](QFuture<std::string>) { done = true; });
    Q_UNUSED(continued);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return file.result();
}

} // namespace vp::bench

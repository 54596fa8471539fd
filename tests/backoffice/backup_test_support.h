/*
 * Gives backup tests a folder to back up into, one user of each role and settings access through
 * the database worker, plus helpers that work on whole files in memory. The gzip helpers call zlib
 * directly, so a test can judge a backup without using the code under test. Test classes derive
 * from BackupFixture beside testing::Test.
 */
#pragma once

// What the backup and restore tests share: a shop with staff on a temporary database, backups
// read back, and files cut or spoilt on purpose.

#include "backoffice/backups.h"
#include "database/settings_store.h"
#include "shell/staff.h"
#include "support/database_fixture.h"

#include <QTimeZone>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vp::test {

// A shop in Lagos (no summer time) unless a test says otherwise.
inline QTimeZone shopZone()
{
    return QTimeZone("Africa/Lagos");
}

class BackupFixture : public DatabaseFixture {
public:
    BackupFixture()
    {
        backupFolder = tmp.path() + "/drive";
        std::filesystem::create_directories(backupFolder);
        place = {tmp.paths().temporaryFolder(), shopZone()};
        owner = run([](sql::Connection& c) { return shell::addStaff(c, "Ada", "hash", "salt", "owner"); });
        manager = run([](sql::Connection& c) { return shell::addStaff(c, "Bola", "hash", "salt", "manager"); });
        cashier = run([](sql::Connection& c) { return shell::addStaff(c, "Chi", "hash", "salt", "cashier"); });
    }

    void setSetting(const std::string& key, const std::string& value)
    {
        // Key and value are copied into the job, so it holds no reference to the caller's strings.
        run([=](sql::Connection& c) { db::writeSetting(c, key, value); });
    }
    std::optional<std::string> setting(const std::string& key)
    {
        return run([=](sql::Connection& c) { return db::readSetting(c, key); });
    }

    std::string backupFolder;
    backoffice::BackupPlace place;
    db::User owner, manager, cashier;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, not as an error.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary that closes at the end of the statement, so the bytes are written
    // out before a test reads the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The data a gzip file holds, decompressed in memory (test files are small).
inline std::string gunzipped(const std::string& bytes)
{
    z_stream z{};
    // 15 is the largest window and the added 16 makes zlib expect a gzip header and trailer.
    inflateInit2(&z, 15 + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    char buffer[65536];
    int status = Z_OK;
    // Each round refills the same buffer. Input that is cut short ends the loop too, because
    // inflate then reports an error for lack of progress.
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    // Damaged or truncated input gives an empty string, even when some data was already
    // decompressed.
    return status == Z_STREAM_END ? out : std::string();
}

inline std::string gzipped(const std::string& bytes)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete;
    // the unused tail is cut off below.
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

inline std::vector<std::string> fileNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // The directory order is unspecified; sorting lets tests compare whole lists and take the
    // first or last name as oldest or newest. Subfolders are listed as well.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace vp::test

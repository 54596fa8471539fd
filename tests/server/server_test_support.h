#pragma once

// Fixtures for the sync server's tests, also for the tests of its clients: a private temporary
// folder, a clock the test moves, the server program run as a child process on a free loopback
// port, and a test certificate for HTTPS.

#include "clock.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vp::syncserver::test {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

class FakeClock final : public Clock {
public:
    explicit FakeClock(std::int64_t start = 1'765'000'000'000) : now_(start) {}
    std::int64_t nowMs() const override { return now_.load(); }
    void advance(std::int64_t ms) { now_ += ms; }

private:
    std::atomic<std::int64_t> now_;
};

// The vostrapine-sync-server program as a child process. Standard error goes to a file so the
// test can read the log lines.
class ServerProcess {
public:
    ServerProcess(std::vector<std::string> arguments, std::string stderrFile);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The first line on standard output ("listening on <origin>"), empty when the program
    // ended or printed nothing within a few seconds.
    const std::string& firstLine() const { return firstLine_; }
    int port() const;
    pid_t pid() const { return pid_; }

    void kill(int signal);
    // The exit status after kill() or when the program ended by itself; -1 when killed by a
    // signal.
    int wait();
    std::string stderrText() const;

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool waited_ = false;
    std::string firstLine_;
    std::string stderrFile_;
};

// Writes a self-signed certificate for 127.0.0.1 and localhost, valid for an hour, and its
// private key as PEM files. False when OpenSSL failed.
bool writeTestCertificate(const std::string& certFile, const std::string& keyFile);

// Runs SQL on an SQLite file: the first column of each row as bytes (NULL as none). Each '?'
// takes the next of `params` as text. Throws std::runtime_error on failure.
std::vector<std::optional<std::string>> sqliteQuery(const std::string& file, const std::string& sql,
                                                    const std::vector<std::string>& params = {});

// Runs the server program to its end with the arguments; returns the exit code and fills the
// output texts.
int runToEnd(const std::vector<std::string>& arguments, std::string& out, std::string& err);

// The whole of a file, or nothing when it cannot be read.
std::string readFile(const std::string& path);

} // namespace vp::syncserver::test

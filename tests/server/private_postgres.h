#pragma once

// A PostgreSQL cluster of a test program's own: initdb into a temporary folder (as the
// `postgres` user when run as root, which initdb refuses), a free loopback port, its socket in
// that folder, stopped and removed when the program ends. The server is told to stop too when
// the program dies before that. A fresh database per test keeps tests apart.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vp::syncserver::test {

class PrivatePostgres {
public:
    struct Options {
        // Off for tests (nothing here outlives the program); on for benchmarks, which compare
        // durable commits with SQLite's.
        bool durable = false;
    };

    // Throws std::runtime_error with the server's log when the cluster does not start.
    explicit PrivatePostgres(Options options);
    ~PrivatePostgres();
    PrivatePostgres(const PrivatePostgres&) = delete;
    PrivatePostgres& operator=(const PrivatePostgres&) = delete;

    int port() const { return port_; }
    // "postgresql://postgres@127.0.0.1:<port>/<database>"
    std::string url(const std::string& database) const;
    // A new empty database; returns its URL.
    std::string createDatabase();

private:
    void stop();

    std::string folder_;
    int port_ = 0;
    pid_t server_ = -1;
    int nextDatabase_ = 0;
};

// The cluster of this test program, started on first use from the main thread.
PrivatePostgres& sharedPostgres();

// Runs SQL on the database at `url`: each row of the result as texts, NULL as none. Each '?'
// in `sql` stands for the next of `params`. Throws std::runtime_error on failure.
std::vector<std::vector<std::optional<std::string>>> pgQuery(const std::string& url, const std::string& sql,
                                                             const std::vector<std::string>& params = {});

} // namespace vp::syncserver::test

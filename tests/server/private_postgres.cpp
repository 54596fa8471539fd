#include "private_postgres.h"
#include "server_test_support.h"

#include <libpq-fe.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vp::syncserver::test {

namespace {

// The newest installed server's programs (Debian keeps them per major version).
std::string binaryFolder()
{
    if (const char* given = std::getenv("VP_PG_BINDIR"); given && *given)
        return given;
    std::string best;
    int bestVersion = -1;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ignored)) {
        const auto bin = entry.path() / "bin";
        if (!std::filesystem::exists(bin / "initdb"))
            continue;
        const int version = std::atoi(entry.path().filename().c_str());
        if (version > bestVersion) {
            bestVersion = version;
            best = bin.string();
        }
    }
    if (best.empty())
        throw std::runtime_error("no PostgreSQL server found under /usr/lib/postgresql (install postgresql)");
    return best;
}

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    if (port == 0)
        throw std::runtime_error("no free port for PostgreSQL");
    return port;
}

// The user the cluster runs as: `postgres` when we are root, else ourselves.
struct RunAs {
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

RunAs runAs()
{
    RunAs out;
    if (::geteuid() != 0)
        return out;
    const passwd* user = ::getpwnam("postgres");
    if (!user)
        throw std::runtime_error("running as root needs the postgres user (install postgresql)");
    out.switchUser = true;
    out.uid = user->pw_uid;
    out.gid = user->pw_gid;
    return out;
}

// Starts a program as the cluster's user with its output appended to `logFile`. With
// `stopWithUs`, it gets SIGINT (PostgreSQL's fast shutdown) when this thread ends.
pid_t spawn(const RunAs& as, const std::vector<std::string>& arguments, const std::string& logFile,
            bool stopWithUs)
{
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (log >= 0) {
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
        }
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0)
            ::dup2(null, STDIN_FILENO);
        // Out of the test program's process group, so a terminal's Ctrl-C reaches the cluster
        // through the death signal after the program has gone, not before.
        ::setpgid(0, 0);
        if (as.switchUser) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(as.gid) != 0 || ::setuid(as.uid) != 0)
                _exit(126);
        }
        // Set after the change of user, which clears it.
        if (stopWithUs) {
            ::prctl(PR_SET_PDEATHSIG, SIGINT);
            if (::getppid() != parent)
                _exit(0);
        }
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

struct Connection {
    PGconn* conn;
    ~Connection() { PQfinish(conn); }
};

} // namespace

PrivatePostgres::PrivatePostgres(Options options)
{
    const std::string bin = binaryFolder();
    const RunAs as = runAs();
    // The postgres user must reach the folder: a TMPDIR inside root's home would not do.
    const std::filesystem::path parent = as.switchUser ? "/tmp" : std::filesystem::temp_directory_path();
    std::string pattern = (parent / "vp-pg-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    folder_ = pattern;
    if (as.switchUser && ::chown(folder_.c_str(), as.uid, as.gid) != 0)
        throw std::runtime_error("cannot hand the temporary folder to the postgres user");
    const std::string data = folder_ + "/data";
    const std::string log = folder_ + "/log";

    try {
        const pid_t init = spawn(as,
                                 {bin + "/initdb", "-D", data, "-A", "trust", "-U", "postgres", "-E", "UTF8",
                                  "--locale=C", "--no-sync"},
                                 log, false);
        int status = 0;
        ::waitpid(init, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("initdb failed:\n" + readFile(log));

        port_ = freePort();
        std::vector<std::string> server = {bin + "/postgres", "-D", data, "-p", std::to_string(port_), "-k",
                                           folder_, "-c", "listen_addresses=127.0.0.1", "-c",
                                           "max_connections=200"};
        if (!options.durable) {
            for (const char* setting : {"fsync=off", "synchronous_commit=off", "full_page_writes=off"}) {
                server.push_back("-c");
                server.push_back(setting);
            }
        }
        server_ = spawn(as, server, log, true);

        const std::string ping = url("postgres");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (PQping(ping.c_str()) != PQPING_OK) {
            int serverStatus = 0;
            if (::waitpid(server_, &serverStatus, WNOHANG) == server_) {
                server_ = -1;
                throw std::runtime_error("PostgreSQL stopped at start:\n" + readFile(log));
            }
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("PostgreSQL did not start within 60 s:\n" + readFile(log));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    } catch (...) {
        stop();
        throw;
    }
}

PrivatePostgres::~PrivatePostgres()
{
    stop();
}

void PrivatePostgres::stop()
{
    if (server_ > 0) {
        ::kill(server_, SIGINT);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int status = 0;
        while (::waitpid(server_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(server_, SIGKILL);
                ::waitpid(server_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        server_ = -1;
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        folder_.clear();
    }
}

std::string PrivatePostgres::url(const std::string& database) const
{
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string PrivatePostgres::createDatabase()
{
    const std::string name = "t_" + std::to_string(++nextDatabase_);
    // Copying the template's files is quicker than writing them through the log.
    pgQuery(url("postgres"), "CREATE DATABASE " + name + " STRATEGY FILE_COPY");
    return url(name);
}

PrivatePostgres& sharedPostgres()
{
    static PrivatePostgres cluster(PrivatePostgres::Options{});
    return cluster;
}

std::vector<std::vector<std::optional<std::string>>> pgQuery(const std::string& url, const std::string& sql,
                                                             const std::vector<std::string>& params)
{
    Connection c{PQconnectdb(url.c_str())};
    if (PQstatus(c.conn) != CONNECTION_OK)
        throw std::runtime_error(std::string("cannot connect: ") + PQerrorMessage(c.conn));
    std::string numbered;
    int next = 0;
    for (const char ch : sql) {
        if (ch == '?')
            numbered += "$" + std::to_string(++next);
        else
            numbered += ch;
    }
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const auto& p : params) {
        values.push_back(p.data());
        lengths.push_back(static_cast<int>(p.size()));
        formats.push_back(1);
    }
    // Binary results: a bytea column comes back as its bytes, a text column as its text.
    std::unique_ptr<PGresult, void (*)(PGresult*)> result(
        PQexecParams(c.conn, numbered.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                     lengths.data(), formats.data(), 1),
        PQclear);
    const auto status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error("SQL failed: " + std::string(PQresultErrorMessage(result.get())));
    std::vector<std::vector<std::optional<std::string>>> rows;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        auto& row = rows.emplace_back();
        for (int col = 0; col < PQnfields(result.get()); ++col) {
            if (PQgetisnull(result.get(), r, col))
                row.emplace_back();
            else
                row.emplace_back(std::string(PQgetvalue(result.get(), r, col),
                                             static_cast<std::size_t>(PQgetlength(result.get(), r, col))));
        }
    }
    return rows;
}

} // namespace vp::syncserver::test

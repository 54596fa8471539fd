/*
 * Starts the server program as a child, waits for it, and prepares or inspects the files around
 * it. Both ways of running it go through one fork-and-exec helper: ServerProcess keeps the child
 * running and captures its first output line through a pipe, while runToEnd blocks until exit and
 * reads the output back from scratch files. A child is reaped once, and the saved status answers
 * later calls. The certificate writer and the SQL runner stand apart from the process code and
 * work on files named by the caller.
 */
#include "server_test_support.h"

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sqlite3.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vp::syncserver::test {

ScratchDir::ScratchDir()
{
    // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
    // real folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "vp-sync-server-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

namespace {

pid_t spawn(const std::vector<std::string>& arguments, int stdoutFd, int stderrFd)
{
    // The pointers borrow from `arguments` and `program`, which both outlive the execv call. The
    // list must end with a null pointer.
    std::vector<char*> argv;
    const std::string program = VP_SYNC_SERVER_PROGRAM;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(stdoutFd, STDOUT_FILENO);
        dup2(stderrFd, STDERR_FILENO);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent; the parent sees exit code 127.
        _exit(127);
    }
    return pid;
}


} // namespace

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ServerProcess::ServerProcess(std::vector<std::string> arguments, std::string stderrFile)
    : stderrFile_(std::move(stderrFile))
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    // Appending lets a second process started with the same file add to the earlier log.
    const int errFd = open(stderrFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_ = spawn(arguments, pipeFds[1], errFd);
    // The parent must drop its write end, or read would never report end of file after the child
    // exits.
    close(pipeFds[1]);
    close(errFd);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string buffer;
    while (buffer.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{pipeFds[0], POLLIN, 0};
        // The short timeout brings the loop back to check the 10 second deadline even when the
        // child stays silent.
        if (poll(&p, 1, 100) <= 0)
            continue;
        char chunk[256];
        const ssize_t n = read(pipeFds[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    // Text without a newline is dropped, so firstLine_ is either a complete line or empty.
    const auto newline = buffer.find('\n');
    if (newline != std::string::npos)
        firstLine_ = buffer.substr(0, newline);
}

ServerProcess::~ServerProcess()
{
    // Once reaped, the pid may belong to another process, so no signal is sent after a wait.
    // Otherwise SIGKILL makes the wait here end.
    if (!waited_) {
        ::kill(pid_, SIGKILL);
        wait();
    }
}

int ServerProcess::port() const
{
    const auto colon = firstLine_.rfind(':');
    if (firstLine_.rfind("listening on ", 0) != 0 || colon == std::string::npos)
        return 0;
    return std::atoi(firstLine_.c_str() + colon + 1);
}

void ServerProcess::kill(int signal)
{
    if (!waited_)
        ::kill(pid_, signal);
}

int ServerProcess::wait()
{
    if (!waited_) {
        // A signal caught by the test process can interrupt waitpid, which is then repeated.
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        waited_ = true;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

std::string ServerProcess::stderrText() const
{
    return readFile(stderrFile_);
}

bool writeTestCertificate(const std::string& certFile, const std::string& keyFile)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        // The field counts from zero, so 2 means X.509 version 3, which extensions require.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Starting a minute in the past tolerates small clock differences.
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 60 * 60);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer and subject are the same name because the certificate is signed with its own key.
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name,
                                                  "IP:127.0.0.1,DNS:localhost");
        ok = san && X509_add_ext(cert, san, -1) == 1;
        // X509_add_ext stores a copy, so this one is still ours to free.
        X509_EXTENSION_free(san);
        // Signing comes last because the signature covers the fields and extension set above.
        ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
    }
    if (ok) {
        FILE* c = std::fopen(certFile.c_str(), "wb");
        ok = c && PEM_write_X509(c, cert) == 1;
        if (c)
            std::fclose(c);
    }
    if (ok) {
        FILE* k = std::fopen(keyFile.c_str(), "wb");
        ok = k && PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        if (k)
            std::fclose(k);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

int runToEnd(const std::vector<std::string>& arguments, std::string& out, std::string& err)
{
    // Files take output of any length, whereas a full pipe would block the child while the parent
    // waits. They must be read before this folder goes out of scope.
    ScratchDir dir;
    const int outFd = open(dir.file("out").c_str(), O_WRONLY | O_CREAT, 0600);
    const int errFd = open(dir.file("err").c_str(), O_WRONLY | O_CREAT, 0600);
    const pid_t pid = spawn(arguments, outFd, errFd);
    close(outFd);
    close(errFd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    out = readFile(dir.file("out"));
    err = readFile(dir.file("err"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::optional<std::string>> sqliteQuery(const std::string& file, const std::string& sql,
                                                    const std::vector<std::string>& params)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        // A failed open can still leave a handle that needs closing.
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file);
    }
    std::vector<std::optional<std::string>> rows;
    std::string failure;
    const char* rest = sql.c_str();
    // Several statements may follow each other; the rows are those of all of them.
    while (rest && *rest && failure.empty()) {
        sqlite3_stmt* stmt = nullptr;
        // On success `rest` moves past the compiled statement, which drives the loop.
        if (sqlite3_prepare_v2(db, rest, -1, &stmt, &rest) != SQLITE_OK) {
            failure = sqlite3_errmsg(db);
            break;
        }
        // Only whitespace or a comment was left, which compiles to no statement.
        if (!stmt)
            break;
        // SQLite numbers parameters from 1, the vector from 0. Every statement starts again at the
        // first of `params`.
        for (int i = 0; i < sqlite3_bind_parameter_count(stmt) && i < static_cast<int>(params.size()); ++i)
            sqlite3_bind_text(stmt, i + 1, params[static_cast<std::size_t>(i)].c_str(), -1, SQLITE_TRANSIENT);
        int rc = 0;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (sqlite3_column_type(stmt, 0) == SQLITE_NULL)
                rows.emplace_back();
            else
                rows.emplace_back(std::string(static_cast<const char*>(sqlite3_column_blob(stmt, 0)),
                                              static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0))));
        }
        // The message is copied now and thrown after the statement and connection are released.
        if (rc != SQLITE_DONE)
            failure = sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    if (!failure.empty())
        throw std::runtime_error("SQL failed: " + failure);
    return rows;
}

} // namespace vp::syncserver::test

// vostrapine-sync-server: the shop devices' sync service. Parses the options and runs.

#include "http_server.h"
#include "sync_service.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

// Plain text that no code ties to the real values: the 5 seconds, 100 lines and 64 kB repeat the
// defaults in ConnectionLimits, so a change there needs one here.
constexpr const char* kHelp =
    R"(Usage: vostrapine-sync-server --db FILE|URL [options]

The sync service of a shop's Vostrapine devices. It stores the devices' sealed
records in an SQLite file or a PostgreSQL database and never sees their
contents.

Options:
  --db FILE       the database file (created when missing, readable only by
                  the user that runs the server); required unless a URL is
                  given
  --db URL        a PostgreSQL database instead, as postgresql://USER@HOST:
                  PORT/DBNAME (also postgres://; libpq's URL parameters and
                  environment apply, so a password may stay in ~/.pgpass).
                  The tables are made at the first start. Several server
                  processes may share one database; only its host, port and
                  name are ever written to the log
  --listen ADDR   the address to listen on (default 127.0.0.1); without
                  --cert and --key only a loopback address is accepted
  --port N        the port (default 0: a free port is picked)
  --cert FILE     the TLS certificate chain (PEM); serves HTTPS
  --key FILE      the certificate's private key (PEM)
  --creates-per-address N
                  shops one client address may create per window (default 10)
  --claims-per-address N
                  codes one client address may try per window (default 30)
  --refused-keys-per-address N
                  wrong shop keys one client address may present per window
                  (default 30)
  --address-window SECONDS
                  the length of that window (default 600); each server
                  process counts on its own
  --help          show this text

Once listening, one line "listening on <scheme>://<address>:<port>" goes to
standard output. Every request writes one log line to standard error.
SIGINT or SIGTERM stops the server.

A request's headers must arrive within 5 seconds (at most 100 lines, 64 kB);
its key and device are checked before its body is read, and a body may be
32 MB. Each client address may create 10 shops, claim 30 codes and present
30 wrong keys in 10 minutes (the options above change that); past that it is
answered 429.
)";

// A decimal number within [low, high], or none.
std::optional<long long> wholeNumber(const std::string& text, long long low, long long high)
{
    // strtoll would skip leading spaces and take a sign, so the first character must be a digit:
    // "-5", "+5" and " 5" give none.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // "12x" leaves end at the "x", and a number too big for long long sets errno, which is why
    // errno is cleared first.
    if (*end != '\0' || errno != 0 || value < low || value > high)
        return std::nullopt;
    return value;
}

// Returns 2 for main to pass on, so that a wrong command line can be told from a failure while
// running, which gives 1.
int usageError(const std::string& message)
{
    std::cerr << "vostrapine-sync-server: " << message << "\n"
              << "Try vostrapine-sync-server --help\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    vp::syncserver::ListenOptions listen;
    vp::syncserver::Limits limits;
    std::string db;
    // The per-address limits: each option and the field it sets.
    struct Count {
        const char* option;
        // Points into limits in main, so the parsed number lands there directly. A new count
        // option needs only a new row in the table.
        std::size_t* field;
    };
    const Count counts[] = {
        {"--creates-per-address", &limits.createsPerAddress},
        {"--claims-per-address", &limits.claimsPerAddress},
        {"--refused-keys-per-address", &limits.refusedBearersPerAddress},
    };
    // Options are taken in order and a repeated one overwrites the earlier value. --help ends the
    // run at once, unless an error in an earlier option came first.
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::cout << kHelp;
            return 0;
        }
        const Count* count = nullptr;
        for (const auto& c : counts)
            if (option == c.option)
                count = &c;
        // The name is checked before the value, so a mistyped last option is reported as unknown
        // and not as lacking a value. An option added to the chain below must be named here too.
        if (option != "--db" && option != "--listen" && option != "--port" && option != "--cert"
            && option != "--key" && option != "--address-window" && !count)
            return usageError("unknown option " + option);
        if (i + 1 >= argc)
            return usageError(option + " needs a value");
        // Takes the next argument whatever it looks like: "--db --port" makes "--port" the
        // database name.
        const std::string value = argv[++i];
        // Both kinds share the range from 1, so none of these limits can be set to 0. The window
        // is given in seconds and kept in milliseconds: 600 becomes 600000.
        if (count || option == "--address-window") {
            const auto number = wholeNumber(value, 1, 1'000'000'000);
            if (!number)
                return usageError(option + " takes a whole number from 1 to 1000000000");
            if (count)
                *count->field = static_cast<std::size_t>(*number);
            else
                limits.addressWindowMs = *number * 1000;
        } else if (option == "--db") {
            db = value;
        } else if (option == "--listen") {
            listen.listen = value;
        } else if (option == "--cert") {
            listen.certFile = value;
        } else if (option == "--key") {
            listen.keyFile = value;
        } else {
            // Only --port is left here. An empty value needs its own test, because strtol would
            // read it as 0 and pick a free port. A number too large for long comes back as
            // LONG_MAX and fails the range test.
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || port < 0 || port > 65535)
                return usageError("--port takes a number from 0 to 65535");
            listen.port = static_cast<int>(port);
        }
    }
    if (db.empty())
        return usageError("--db is required");
    // A mistyped URL would otherwise be taken for a file name and echoed, password and all.
    if (db.find("://") != std::string::npos && !vp::syncserver::isPostgresUrl(db))
        return usageError("--db takes a file, or a URL that starts with postgresql:// or postgres://");

    // The signals are taken by one thread that stops the server, so the database closes cleanly.
    sigset_t stopSignals;
    // Blocked before any thread is started, since new threads inherit the mask. A thread that had
    // them unblocked could take the signal with its default action and end the process without the
    // cleanup.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then fails with an error on that connection
    // instead of killing the whole process.
    std::signal(SIGPIPE, SIG_IGN);

    // Refused options leave nothing behind: the database file is made only once they hold.
    try {
        vp::syncserver::checkListenOptions(listen);
    } catch (const std::invalid_argument& e) {
        return usageError(e.what());
    }

    try {
        // The order matters: the server holds a reference to the service, and the service is given
        // the clock. Locals are destroyed in reverse, so each goes before what it uses.
        vp::syncserver::SystemClock clock;
        vp::syncserver::SyncService service(db, clock, limits);
        vp::syncserver::HttpSyncServer server(service, listen, vp::syncserver::stderrLog());
        server.bind();
        // Printed after bind(), when a port picked by the system is known and connections are
        // already queued by the listening socket. std::endl flushes, so a program reading this
        // line through a pipe gets it at once.
        std::cout << "listening on " << server.origin() << std::endl;

        std::thread stopper([&server, stopSignals] {
            int signal = 0;
            // A signal that came since the mask was set is still pending and is taken here, so a
            // stop during start-up is not lost.
            sigwait(&stopSignals, &signal);
            server.stop();
        });
        const bool served = server.serve();
        if (!served) {
            std::cerr << "vostrapine-sync-server: serving failed\n";
            // serve() ended by itself, so no signal may ever come and the join below would wait
            // forever. This one goes straight to the stopper, whose sigwait() takes it.
            pthread_kill(stopper.native_handle(), SIGTERM);
        }
        // The thread holds a reference to server and must end before server is destroyed. A
        // joinable std::thread would also terminate the process in its destructor.
        stopper.join();
        return served ? 0 : 1;
    } catch (const std::invalid_argument& e) {
        // The constructors can reject options as well, and these count as usage errors with exit
        // code 2. Other failures, such as a port already in use, give 1.
        return usageError(e.what());
    } catch (const std::exception& e) {
        std::cerr << "vostrapine-sync-server: " << e.what() << "\n";
        return 1;
    }
}

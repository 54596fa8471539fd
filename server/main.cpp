// vostrapine-sync-server: the shop devices' sync service. Parses the options and runs.

#include "http_server.h"
#include "sync_service.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

constexpr const char* kHelp =
    R"(Usage: vostrapine-sync-server --db FILE [options]

The sync service of a shop's Vostrapine devices. It stores the devices' sealed
records in an SQLite file and never sees their contents.

Options:
  --db FILE       the database file (created when missing, readable only by
                  the user that runs the server); required
  --listen ADDR   the address to listen on (default 127.0.0.1); without
                  --cert and --key only a loopback address is accepted
  --port N        the port (default 0: a free port is picked)
  --cert FILE     the TLS certificate chain (PEM); serves HTTPS
  --key FILE      the certificate's private key (PEM)
  --help          show this text

Once listening, one line "listening on <scheme>://<address>:<port>" goes to
standard output. Every request writes one log line to standard error.
SIGINT or SIGTERM stops the server.

A request's headers must arrive within 5 seconds (at most 100 lines, 64 kB);
its key and device are checked before its body is read, and a body may be
32 MB. Each client address may create 10 shops, claim 30 codes and present
30 wrong keys in 10 minutes; past that it is answered 429.
)";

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
    std::string db;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::cout << kHelp;
            return 0;
        }
        if (option != "--db" && option != "--listen" && option != "--port" && option != "--cert"
            && option != "--key")
            return usageError("unknown option " + option);
        if (i + 1 >= argc)
            return usageError(option + " needs a value");
        const std::string value = argv[++i];
        if (option == "--db") {
            db = value;
        } else if (option == "--listen") {
            listen.listen = value;
        } else if (option == "--cert") {
            listen.certFile = value;
        } else if (option == "--key") {
            listen.keyFile = value;
        } else {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || port < 0 || port > 65535)
                return usageError("--port takes a number from 0 to 65535");
            listen.port = static_cast<int>(port);
        }
    }
    if (db.empty())
        return usageError("--db is required");

    // The signals are taken by one thread that stops the server, so the database closes cleanly.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Refused options leave nothing behind: the database file is made only once they hold.
    try {
        vp::syncserver::checkListenOptions(listen);
    } catch (const std::invalid_argument& e) {
        return usageError(e.what());
    }

    try {
        vp::syncserver::SystemClock clock;
        vp::syncserver::SyncService service(db, clock);
        vp::syncserver::HttpSyncServer server(service, listen, vp::syncserver::stderrLog());
        server.bind();
        std::cout << "listening on " << server.origin() << std::endl;

        std::thread stopper([&server, stopSignals] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            server.stop();
        });
        const bool served = server.serve();
        if (!served) {
            std::cerr << "vostrapine-sync-server: serving failed\n";
            pthread_kill(stopper.native_handle(), SIGTERM);
        }
        stopper.join();
        return served ? 0 : 1;
    } catch (const std::invalid_argument& e) {
        return usageError(e.what());
    } catch (const std::exception& e) {
        std::cerr << "vostrapine-sync-server: " << e.what() << "\n";
        return 1;
    }
}

#include "platform/sql/database.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace vp::sql {

namespace {

class ClosedError : public std::runtime_error {
public:
    ClosedError() : std::runtime_error("The database is closed") {}
};

// SQLite's temporary folder is a process-wide setting and is pointed at our folder once.
std::atomic<bool> temporaryFolderSet{false};
std::mutex temporaryFolderMutex;

void setTemporaryFolderOnce(const std::function<std::string()>& folder)
{
    if (temporaryFolderSet.load())
        return;
    std::lock_guard lock(temporaryFolderMutex);
    if (temporaryFolderSet.load())
        return;
    if (!folder)
        throw std::runtime_error("No temporary folder was given");
    const std::string path = folder();
    sqlite3_temp_directory = sqlite3_mprintf("%s", path.c_str());
    temporaryFolderSet = true;
}

bool intersects(const std::vector<std::string>& wanted, const TableSet& changed)
{
    return std::any_of(wanted.begin(), wanted.end(), [&](const std::string& t) {
        return std::binary_search(changed.begin(), changed.end(), t);
    });
}

} // namespace

Database::Database(OpenSpec spec, QObject* parent) : QObject(parent), spec_(std::move(spec))
{
    if (!spec_.clock)
        spec_.clock = &systemClock();
    worker_ = std::thread([this] { workerLoop(); });
}

Database::~Database()
{
    close();
}

void Database::post(Job job, WantedFlag wanted)
{
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            queue_.push_back({std::move(job), std::move(wanted)});
            wake_.notify_one();
            return;
        }
    }
    // Closed: the job fails at once, on this thread.
    if (auto done = job(nullptr, std::make_exception_ptr(ClosedError())))
        done();
}

void Database::workerLoop()
{
    for (;;) {
        Queued next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                break;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        if (next.wanted && !next.wanted->load())
            continue;
        ensureOpen();
        runningWanted_ = next.wanted.get();
        Completion done = next.job(connection_.get(), openError_);
        runningWanted_ = nullptr;
        if (connection_) {
            auto notices = connection_->takeNotices();
            if (!notices.empty())
                QMetaObject::invokeMethod(this, [this, notices] { deliverNotices(notices); },
                                          Qt::QueuedConnection);
        }
        // Futures are finished on the UI thread: Qt 6.4 can run a continuation twice when a
        // promise finishes on another thread while the UI thread attaches .then().
        if (done)
            QMetaObject::invokeMethod(this, std::move(done), Qt::QueuedConnection);
    }
    connection_.reset();
    held_.reset();
}

void applyConnectionSettings(Connection& c)
{
    c.execute("PRAGMA busy_timeout = 5000");
    c.execute("PRAGMA journal_mode = WAL");
    // A committed payment must survive a power cut.
    c.execute("PRAGMA synchronous = FULL");
    // Years of orders fit in memory (32 MiB): the counts and stage lists that scan them read
    // pages already held instead of asking the file for them again after every save.
    c.execute("PRAGMA cache_size = -32768");
}

void Database::ensureOpen()
{
    if (connection_ || openError_)
        return;
    try {
        setTemporaryFolderOnce(spec_.temporaryFolder);
        if (!spec_.databaseFile)
            throw std::runtime_error("No database file was given");
        const std::string file = spec_.databaseFile();
        if (spec_.holdWhileOpen && !held_)
            held_ = spec_.holdWhileOpen();
        auto c = Connection::open(file, *spec_.clock);
        applyConnectionSettings(*c);
        runMigrations(*c, spec_.migration);
        c->takeNotices(); // the opening itself announces nothing
        // Every thousand steps of a statement: a job whose result is no longer wanted stops.
        sqlite3_progress_handler(c->handle(), 1000, &Database::progressCheck, this);
        connection_ = std::move(c);
    } catch (...) {
        openError_ = std::current_exception();
        held_.reset();
        if (spec_.onOpenFailed)
            QMetaObject::invokeMethod(this, [this, report = spec_.onOpenFailed, error = openError_] {
                if (!closed_)
                    report(error);
            }, Qt::QueuedConnection);
    }
}

int Database::progressCheck(void* self)
{
    // Runs on the worker, inside a statement of the job the worker is running.
    const auto* wanted = static_cast<Database*>(self)->runningWanted_;
    return wanted && !wanted->load(std::memory_order_relaxed) ? 1 : 0;
}

void Database::close()
{
    if (closed_)
        return;
    closed_ = true;
    for (auto& w : watches_)
        if (auto s = w.lock())
            s->stop();
    watches_.clear();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        wake_.notify_one();
    }
    if (worker_.joinable())
        worker_.join();
    // Every future handed out finishes with its job's own result before the database goes. A
    // completion left in the event queue would be destroyed with this object, and its promise
    // would then cancel and run the continuation on a result that never came. Notices and an
    // opening's failure report still waiting are dropped (closed_ is set).
    if (thread() == QThread::currentThread())
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void Database::deliverNotices(const std::vector<TableSet>& notices)
{
    if (closed_)
        return;
    for (const auto& set : notices) {
        emit tablesChanged(set);
        std::erase_if(watches_, [](const std::weak_ptr<WatchBase>& w) { return w.expired(); });
        auto current = watches_;
        for (auto& w : current)
            if (auto s = w.lock(); s && s->active() && intersects(s->tables(), set))
                s->trigger();
    }
}

QMetaObject::Connection Database::listen(QObject* context, std::vector<std::string> tables,
                                         std::function<void(const TableSet&)> fn)
{
    return connect(this, &Database::tablesChanged, context,
                   [tables = std::move(tables), fn = std::move(fn)](const TableSet& changed) {
                       if (tables.empty() || intersects(tables, changed))
                           fn(changed);
                   });
}

} // namespace vp::sql

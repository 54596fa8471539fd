#pragma once

#include "platform/clock.h"
#include "platform/sql/connection.h"
#include "platform/sql/migration.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vp::sql {

// How a database finds and prepares its file. The folders are asked for only when the first
// job arrives.
struct OpenSpec {
    std::function<std::string()> temporaryFolder;
    std::function<std::string()> databaseFile;
    // Runs on the worker just before the file is opened; what it returns is kept until the
    // connection closes (sole use of the file's folder). What it throws fails the opening.
    std::function<std::shared_ptr<void>()> holdWhileOpen;
    MigrationStrategy migration;
    const Clock* clock = &systemClock();
    // Told once, on the database object's thread, when the opening fails.
    std::function<void(std::exception_ptr)> onOpenFailed;
};

class Database;

// The settings the program's connection runs with (the worker applies them on opening); a
// benchmark opening the file itself applies them too, to measure what the shop gets.
void applyConnectionSettings(Connection& c);

// Whether the result of a job is still wanted; the UI thread clears it, the worker reads it.
using WantedFlag = std::shared_ptr<std::atomic<bool>>;

// A query that runs again after every commit that writes one of its tables and delivers its
// result on the UI thread. It stops when its handle is released or the database closes.
//
// Once stopped (or dropped) its result has nobody to go to, so the worker skips a run still
// queued and cuts short the one it is in: a search superseded by the next keystroke must not
// hold the keystrokes after it up behind a scan of every order.
class WatchBase {
public:
    virtual ~WatchBase() { wanted_->store(false); }
    const std::vector<std::string>& tables() const { return tables_; }
    bool active() const { return active_; }
    void stop()
    {
        active_ = false;
        wanted_->store(false);
    }
    // Runs the query again (or once more after the run in flight).
    virtual void trigger() = 0;

protected:
    std::vector<std::string> tables_;
    WantedFlag wanted_ = std::make_shared<std::atomic<bool>>(true);
    bool active_ = true;
    bool running_ = false;
    bool dirty_ = false;
};
using WatchHandle = std::shared_ptr<WatchBase>;

// The database object of the UI thread. One worker thread owns the one connection and runs
// whole jobs in the order they were submitted; results come back as futures whose
// continuations run on the UI thread.
class Database : public QObject {
    Q_OBJECT
public:
    explicit Database(OpenSpec spec, QObject* parent = nullptr);
    ~Database() override;

    // Submits a job; the first one opens the file. A failed opening fails every job with the
    // opening's error. The future finishes on the UI thread, so waiting for it there must keep
    // the event loop running.
    template <class F>
    auto run(F&& job) -> QFuture<std::invoke_result_t<F&, Connection&>>
    {
        using R = std::invoke_result_t<F&, Connection&>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        post([promise, job = std::forward<F>(job)](Connection* c, std::exception_ptr err) mutable {
            try {
                if (err)
                    std::rethrow_exception(err);
                if constexpr (std::is_void_v<R>)
                    job(*c);
                else
                    promise->addResult(job(*c));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            return [promise] { promise->finish(); };
        });
        return future;
    }

    // Closes once: stops the watched queries, lets the jobs already submitted finish, then
    // closes the connection and ends the worker. Later calls return at once.
    void close();
    bool isClosed() const { return closed_; }

    // The table-change stream: fn runs on the UI thread for every commit that wrote one of the
    // tables (every commit when tables is empty), until context is destroyed.
    QMetaObject::Connection listen(QObject* context, std::vector<std::string> tables,
                                   std::function<void(const TableSet&)> fn);

    // A watched query: delivers the query's result at once and again after every notice that
    // names one of the tables. Several notices while a run is in flight cause one more run.
    template <class R>
    WatchHandle watch(std::vector<std::string> tables, std::function<R(Connection&)> query,
                      QObject* context, std::function<void(const R&)> onData,
                      std::function<void(std::exception_ptr)> onError = {});

signals:
    void tablesChanged(const vp::sql::TableSet& tables);

private:
    using Completion = std::function<void()>;
    using Job = std::function<Completion(Connection*, std::exception_ptr)>;
    template <class R>
    friend class Watch;

    // A job given a flag is skipped when the flag is cleared before it starts, and its
    // statements are interrupted when it is cleared while they run.
    void post(Job job, WantedFlag wanted = {});
    void workerLoop();
    static int progressCheck(void* self);
    void ensureOpen();
    void deliverNotices(const std::vector<TableSet>& notices);

    OpenSpec spec_;
    bool closed_ = false;

    std::mutex mutex_;
    std::condition_variable wake_;
    struct Queued {
        Job job;
        WantedFlag wanted;
    };
    std::deque<Queued> queue_;
    bool stopping_ = false;
    std::thread worker_;

    // Worker-side state.
    std::shared_ptr<void> held_;
    std::unique_ptr<Connection> connection_;
    std::exception_ptr openError_;
    // The flag of the job the worker is running, if it has one; read by the progress check.
    std::atomic<bool>* runningWanted_ = nullptr;

    std::vector<std::weak_ptr<WatchBase>> watches_;
};

template <class R>
class Watch final : public WatchBase, public std::enable_shared_from_this<Watch<R>> {
public:
    Watch(Database* db, std::vector<std::string> tables, std::function<R(Connection&)> query,
          QObject* context, std::function<void(const R&)> onData,
          std::function<void(std::exception_ptr)> onError)
        : db_(db), context_(context), query_(std::move(query)), onData_(std::move(onData)),
          onError_(std::move(onError))
    {
        tables_ = std::move(tables);
    }

    void trigger() override
    {
        if (!active_ || db_->isClosed())
            return;
        if (running_) {
            dirty_ = true;
            return;
        }
        running_ = true;
        std::weak_ptr<Watch> weak = this->shared_from_this();
        QPointer<Database> db = db_;
        WantedFlag wanted = wanted_;
        db_->post([weak, db, wanted, query = query_](Connection* c, std::exception_ptr err) -> Database::Completion {
            auto result = std::make_shared<std::optional<R>>();
            try {
                if (err)
                    std::rethrow_exception(err);
                result->emplace(query(*c));
            } catch (...) {
                err = std::current_exception();
            }
            // Stopped while it ran: whatever came out (the interruption included) is nobody's
            // result and nobody's error.
            if (!wanted->load())
                return {};
            return [weak, db, result, err] {
                if (!db)
                    return;
                QMetaObject::invokeMethod(db, [weak, result, err] {
                    if (auto self = weak.lock())
                        self->deliver(*result, err);
                }, Qt::QueuedConnection);
            };
        }, wanted);
    }

private:
    void deliver(const std::optional<R>& result, std::exception_ptr err)
    {
        running_ = false;
        if (!active_ || !context_)
            return;
        if (err) {
            if (onError_)
                onError_(err);
        } else {
            onData_(*result);
        }
        if (dirty_) {
            dirty_ = false;
            trigger();
        }
    }

    Database* db_;
    QPointer<QObject> context_;
    std::function<R(Connection&)> query_;
    std::function<void(const R&)> onData_;
    std::function<void(std::exception_ptr)> onError_;
};

template <class R>
WatchHandle Database::watch(std::vector<std::string> tables, std::function<R(Connection&)> query,
                            QObject* context, std::function<void(const R&)> onData,
                            std::function<void(std::exception_ptr)> onError)
{
    auto w = std::make_shared<Watch<R>>(this, std::move(tables), std::move(query), context,
                                        std::move(onData), std::move(onError));
    watches_.push_back(w);
    w->trigger();
    return w;
}

} // namespace vp::sql

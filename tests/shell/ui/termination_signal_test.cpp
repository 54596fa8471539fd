// The program as a desktop runs it, stopped from outside with SIGTERM (a session that logs out,
// `kill`): it ends normally, with its database closed, so no write-ahead log is left behind.

#include "database/app_database.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>

#include <signal.h>

namespace {

using vp::test::pumpUntil;

TEST(TerminationSignal, TheProgramEndsNormallyWithItsDatabaseClosed)
{
    vp::test::TempDir home;
    const QString folder = QString::fromStdString(home.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", folder);
    env.insert("XDG_DATA_HOME", folder + "/data");
    env.insert("XDG_CONFIG_HOME", folder + "/config");
    env.insert("XDG_CACHE_HOME", folder + "/cache");
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(VP_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();

    const QString database = folder + "/data/Vostrapine/" + vp::db::kDatabaseFileName;
    // Open and written: a new shop's database is made at the first screen.
    const bool open = pumpUntil([&] { return QFile::exists(database + "-wal"); }, 30000);
    if (!open)
        program.kill();
    ASSERT_TRUE(open) << "no database at " << database.toStdString();
    // Until the first screen shows: the window has its screens and the event loop runs.
    QThread::msleep(1500);
    ASSERT_EQ(program.state(), QProcess::Running);

    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    const bool ended = program.waitForFinished(30000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << "still running 30 s after SIGTERM";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(database));
    EXPECT_FALSE(QFile::exists(database + "-wal")) << "the database was not closed";
    EXPECT_FALSE(QFile::exists(database + "-shm"));
}

} // namespace

/*
 * Runs whole measuring sessions to check that one run's overrides stay out of the stored settings,
 * that a headless run numbers its records rightly across a log restart, and that the end of a log
 * sends its e-mail. The sessions work against real peers on this machine: a device simulator in a
 * child process, a bare listening socket or a mail server. Logs go to temporary folders. Locals
 * are destroyed in reverse order, so a folder declared before a session outlives it, which matters
 * because a session also stores its settings as it goes away.
 */
#include "session/HeadlessRun.h"

#include "log/LeqFormat.h"
#include "mail/tests/MailServer.h"
#include "tests/support/DevSim.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

using testsupport::RecordingPrompt;
using testsupport::ScopedPrompt;
using testsupport::TempDir;

namespace {

// Leaves the load and save flags at their defaults, which the overrides test relies on; tests that
// want no stored settings clear both flags themselves. The 10 ms retry keeps a repeated mail
// attempt from slowing the tests.
CMeasuringSession::Options Stored() {
    CMeasuringSession::Options o;
    o.notificationRetryMs = 10;
    return o;
}

TEST(LogOverrides, TakeEffectForTheRunAndAreNeverStored) {
    testsupport::ScopedSettingsDir settingsDir;
    TempDir dir;
    LogOverrides run;
    run.output = dir.file("gig.leq");
    run.guideline = leq::kGuidelineBritish;
    run.event = "Gig";
    run.place = "Hall";
    run.leqCorrection = 2.5;
    run.levelCorrection = -1.0;
    run.restartPeriod = 3600;
    {
        // The inner scope ends this session before the second one loads, so what the second reads
        // is what the first left in the settings folder.
        CMeasuringSession session(Stored());
        SettingsRecord& r = session.Settings().record;
        // Stored as true before the overrides, so that the false seen during the run can be told
        // from the true that must come back afterwards.
        r.requireCalibration = true;
        ASSERT_TRUE(session.SaveSettings());

        // An unknown profile takes nothing.
        LogOverrides unknown = run;
        // The other fields still hold valid overrides, so a correction of 0.0 after the refusal,
        // not 2.5, shows that the profile is checked before anything is applied.
        unknown.profile = "no-such-profile";
        EXPECT_FALSE(session.ApplyLogOverrides(unknown));
        EXPECT_EQ(r.leqCorrection, 0.0);
        EXPECT_TRUE(r.requireCalibration);

        ASSERT_TRUE(session.ApplyLogOverrides(run));
        EXPECT_TRUE(session.CalibrationSkipped());
        EXPECT_FALSE(r.requireCalibration);
        EXPECT_EQ(r.leqCorrection, 2.5);
        EXPECT_EQ(r.levelCorrection, -1.0);
        EXPECT_EQ(r.logRestartPeriod, 3600u);
        EXPECT_EQ(TextField(r.logFileName), run.output);
        EXPECT_EQ(session.Log().defaultInfo.guideline, leq::kGuidelineBritish);
        EXPECT_EQ(TextField(session.Log().defaultInfo.event), "Gig");
        EXPECT_EQ(TextField(session.Log().defaultInfo.place), "Hall");
        // Saving keeps the run's values in place.
        ASSERT_TRUE(session.SaveSettings());
        // r refers to the session's live record, so this reads the value in use, not the stored
        // one; the second session shows that 0.0 was stored.
        EXPECT_EQ(r.leqCorrection, 2.5);
        EXPECT_EQ(TextField(session.Log().defaultInfo.event), "Gig");
        // A value the user changes during the run is stored.
        r.levelCorrection = 4.0;
    }
    // Of the two corrections, the untouched 2.5 falls back to the earlier 0.0, while the
    // levelCorrection that was overridden to -1.0 and then changed to 4.0 is stored as 4.0. That
    // change came after the last explicit save, so it depends on the session saving when
    // destroyed.
    CMeasuringSession again(Stored());
    const SettingsRecord& r = again.Settings().record;
    EXPECT_TRUE(r.requireCalibration);
    EXPECT_EQ(r.leqCorrection, 0.0);
    EXPECT_EQ(r.levelCorrection, 4.0);
    EXPECT_NE(r.logRestartPeriod, 3600u);
    EXPECT_EQ(again.Log().defaultInfo.guideline, leq::kGuidelineGeneric);
    EXPECT_EQ(TextField(again.Log().defaultInfo.event), "");
    EXPECT_EQ(TextField(again.Log().defaultInfo.place), "");
}

// With a log interval of 1 s and a restart period of 2 s, a run of 5.5 s leaves room for at least
// one restart.
TEST(HeadlessRun, FollowsEveryRecordAcrossARestart) {
    RecordingPrompt prompt;
    ScopedPrompt scope(prompt);
    testsupport::ChildProcess sim;
    int port = 0;
    ASSERT_TRUE(testsupport::StartDevSim(sim, port, {"--scenario", "club"})) << sim.output();
    TempDir dir;
    CMeasuringSession::Options o;
    o.loadSettings = o.saveSettings = false;
    o.liveReadings = true;
    o.link = DeviceLinkSettings{};
    o.link->port = port;
    CMeasuringSession session(o);
    CHeadlessTimer timer;
    session.SetTimer(&timer);
    SettingsRecord& r = session.Settings().record;
    r.deviceAddress = 0x7F000001;
    r.logInterval = 1.0;
    r.scheduleArmed = false;
    ASSERT_TRUE(session.StartReading()) << sim.output();
    LogOverrides run;
    run.output = dir.file("night.leq");
    run.restartPeriod = 2;
    ASSERT_TRUE(session.StartLog(run)) << session.Log().getError();

    // Both lists start with one entry because StartLog has already opened the first file;
    // onLogFile reports only the later ones and extends both lists, so an index means the same
    // file in each.
    std::vector<std::vector<std::size_t>> files(1);  // the record numbers seen, per file
    std::vector<std::string> paths{session.Log().path};
    HeadlessRun headless;
    headless.seconds = 5.5;
    headless.onRecord = [&](const LogRecord& record, std::size_t number) {
        EXPECT_GT(record.duration, 0.0f);
        files.back().push_back(number);
    };
    headless.onLogFile = [&](const std::string& path) {
        paths.push_back(path);
        files.emplace_back();
    };
    // The live values are taken before the log is stopped, since the checks below expect logging
    // to be still true.
    const HeadlessResult result = RunHeadless(session, timer, headless);
    const LiveValues live = session.Live();
    session.StopLog();
    session.StopReading();

    // Must stop the test on failure, because paths[1] exists only after a restart.
    ASSERT_GE(files.size(), 2u) << "no restart within the run";
    EXPECT_EQ(paths[1], dir.file("night(1).leq"));
    std::size_t earlier = 0;
    for (std::size_t f = 0; f < files.size(); ++f) {
        // Numbering starts again at 1 in each file, without gaps or repeats: 1, 2 passes, but 1, 3
        // fails at i = 1, where 2 is expected.
        for (std::size_t i = 0; i < files[f].size(); ++i)
            EXPECT_EQ(files[f][i], i + 1) << "file " << f;
        // The last file is left out of the sum and may be empty, as the run can end before its
        // first record. With files of 2, 2 and 1 records, earlier becomes 4.
        if (f + 1 < files.size()) {
            EXPECT_FALSE(files[f].empty()) << "file " << f;
            earlier += files[f].size();
        }
    }
    EXPECT_EQ(result.recordsInEarlierFiles, earlier);
    EXPECT_TRUE(live.haveReadings);
    EXPECT_TRUE(live.logging);
    EXPECT_GT(live.readingsProcessed, 0u);
    EXPECT_GT(live.readings.level, 0.0);
    EXPECT_EQ(live.logPath, paths.back());
    EXPECT_FALSE(live.deviceSilent);
}

// Each finished log mailed to a server on loopback; the device is never opened.
void MailEachLogTo(CMeasuringSession& session, int port) {
    EmailNotificationRecord& mail = session.Settings().email;
    mail.enabled = true;
    // The test's mail server is spoken to in plain SMTP.
    mail.tlsMode = EmailNotificationRecord::kTlsNever;
    mail.port = static_cast<std::uint32_t>(port);
    std::snprintf(mail.server, sizeof mail.server, "127.0.0.1");
    std::snprintf(mail.to, sizeof mail.to, "anna@example.se");
    std::snprintf(mail.from, sizeof mail.from, "logger@example.se");
    session.Settings().record.deviceAddress = 0x7F000001;
}

// At a shutdown the end-of-log e-mail is waited for, but never longer than
// asked: here the server takes the connection and never greets.
TEST(EndOfLogNotification, AShutdownWaitsForItOnlySoLong) {
    testsupport::ScopedSettingsDir settingsDir;
    TempDir dir;
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    // The port stays 0 from the initialisation, so the system picks a free one at bind, and
    // getsockname reads it back for the mail settings.
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    // Listening is enough: the kernel completes the client's connection without an accept, and the
    // client is left waiting for a greeting.
    ASSERT_EQ(::listen(silent, 4), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&at), &length), 0);

    CMeasuringSession::Options options = Stored();
    options.loadSettings = options.saveSettings = false;
    CMeasuringSession session(options);
    // With nothing pending the answer is true even for a wait of zero, so the false further down
    // can only mean a mail still under way.
    EXPECT_TRUE(session.AwaitEndOfLogNotification(std::chrono::milliseconds(0)));  // none asked for
    MailEachLogTo(session, ntohs(at.sin_port));
    LogOverrides run;
    run.output = dir.file("quiet.leq");
    ASSERT_TRUE(session.StartLog(run));
    session.StopLog();
    // Waited for longer, the client's own 2-s time-out would have ended the attempt.
    EXPECT_FALSE(session.AwaitEndOfLogNotification(std::chrono::milliseconds(300)));
    ::close(silent);
}

// A stop the user confirms mails the finished log, as every other end does.
TEST(EndOfLogNotification, AUserStopMailsTheLog) {
    if (!mailtest::HaveAiosmtpd())
        GTEST_SKIP() << "python3-aiosmtpd is not installed";
    testsupport::ScopedSettingsDir settingsDir;
    TempDir dir, store;
    mailtest::MailServer server;
    ASSERT_TRUE(server.Start(store.path(), {})) << server.output();
    RecordingPrompt prompt;  // "Stop the log?" is answered Yes
    ScopedPrompt scoped(prompt);
    CMeasuringSession::Options options = Stored();
    options.loadSettings = options.saveSettings = false;
    CMeasuringSession session(options);
    MailEachLogTo(session, server.port);
    LogOverrides run;
    run.output = dir.file("stopped by hand.leq");
    ASSERT_TRUE(session.StartLog(run));
    session.StartStopLog(false, false, false);  // the Stop command
    // Checked before the wait, because with nothing pending the wait would return true at once and
    // hide a log that had not stopped.
    ASSERT_FALSE(session.IsLogging());
    EXPECT_TRUE(session.AwaitEndOfLogNotification(std::chrono::seconds(15))) << session.Sender().LastError();
    std::ifstream data(store.file("1.data"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(data)), std::istreambuf_iterator<char>());
    // The name has spaces, so it must arrive in quotes, as one attachment name in the first
    // message the server stored.
    EXPECT_NE(text.find("filename=\"stopped by hand.leq\""), std::string::npos) << text;
}

}  // namespace

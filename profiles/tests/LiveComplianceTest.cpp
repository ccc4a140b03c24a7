// The live evaluation: agreement with the stored one, what may still be played,
// and the alarms with their limits, down to the e-mail they send.

#include "base/SettingsRecord.h"
#include "log/CLogFrameCore.h"
#include "mail/Notification.h"
#include "mail/tests/MailServer.h"
#include "profiles/CLiveCompliance.h"
#include "profiles/ComplianceSettings.h"
#include "profiles/tests/ProfileLogs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

using namespace compliance;
using namespace profiletest;

namespace {

// Appends records one by one, following each with the live evaluation.
struct LiveRun {
    CLeqData log;
    CLiveCompliance live;
    std::vector<ComplianceAlarm> alarms;

    LiveRun(const char* profile, const char* cls = "", LogShape shape = {}) {
        Shape(log, shape);
        EXPECT_TRUE(live.Select(profile, cls));
        live.Follow(log);
    }
    void Play(std::uint32_t from, std::uint32_t to, double level) {
        for (std::uint32_t e = from; e <= to; e += 10) {
            AddRecords(log, e, e, [&](std::uint32_t) { return level; });
            for (ComplianceAlarm& a : live.Follow(log))
                alarms.push_back(a);
        }
    }
    // One record whose LAFmax is `max`.
    void Peak(std::uint32_t e, double level, double max) {
        AddRecords(log, e, e, [&](std::uint32_t) { return level; });
        log.records.back().levelMax = float(max);
        for (ComplianceAlarm& a : live.Follow(log))
            alarms.push_back(a);
    }
    const LiveMetric& Live(std::size_t metric = 0) {
        m_status = live.Snapshot();
        return m_status.metrics.at(metric).live;
    }

private:
    CLiveCompliance::Status m_status;
};

TEST(LiveCompliance, AgreesWithTheStoredLogAfterTheLastRecord) {
    testsupport::ScopedSettingsDir settingsDir;
    testsupport::TempDir dir;
    for (std::uint32_t weighting : {0u, 2u}) {
        SettingsRecord settings{};
        settings.leqCorrection = 1.3;
        settings.levelCorrection = 0.4;
        settings.logInterval = 10;
        CLogFrameCore recorder(settings);
        const std::string path = dir.file("live" + std::to_string(weighting) + ".leq");
        ASSERT_TRUE(recorder.StartFile(path, weighting, false, 0, 900));

        std::vector<std::unique_ptr<CLiveCompliance>> lives;
        for (const Profile& p : Profiles())
            for (const ProfileClass& c : p.classes) {
                lives.push_back(std::make_unique<CLiveCompliance>());
                ASSERT_TRUE(lives.back()->Select(p.id, c.id));
            }
        // Three hours with loud sets, a quiet break and a minute without records.
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0, 2.5);
        for (std::uint32_t e = 10; e <= 3 * 3600; e += 10) {
            if (e > 4000 && e <= 4060)
                continue;
            const double base = (e / 1800) % 2 ? 101.0 : 94.0;
            const double l = base + noise(rng);
            ASSERT_TRUE(recorder.AppendRecord(e, l - 6, l + 7, l, l, l + 22, false, l, 10.0));
            for (auto& live : lives)
                live->Follow(recorder);
        }
        ASSERT_TRUE(recorder.FinishFile(0.05));

        CLeqData stored;
        bool noData = false;
        ASSERT_TRUE(stored.Load(path, noData));
        std::size_t i = 0;
        for (const Profile& p : Profiles())
            for (const ProfileClass& c : p.classes) {
                const ComplianceResult want = EvaluateLog(stored, p, c, false);
                const ComplianceResult got = lives[i++]->Snapshot().result;
                SCOPED_TRACE(p.id + " " + c.id + " weighting " + std::to_string(weighting));
                EXPECT_EQ(got.verdict, want.verdict);
                ASSERT_EQ(got.metrics.size(), want.metrics.size());
                ASSERT_EQ(got.coverage.gaps.size(), 1u);
                EXPECT_EQ(want.coverage.gaps.size(), 1u);
                for (std::size_t m = 0; m < want.metrics.size(); ++m) {
                    const MetricResult &a = got.metrics[m], &b = want.metrics[m];
                    SCOPED_TRACE(b.metric);
                    EXPECT_EQ(a.measurability, b.measurability);
                    EXPECT_EQ(a.windows, b.windows);
                    EXPECT_NEAR(a.highest, b.highest, 0.01);
                    EXPECT_EQ(a.highestAt, b.highestAt);
                    EXPECT_EQ(a.windowsAbove, b.windowsAbove);
                    EXPECT_DOUBLE_EQ(a.secondsAbove, b.secondsAbove);
                    EXPECT_EQ(a.firstExceedance, b.firstExceedance);
                }
            }
    }
}

TEST(LiveCompliance, AllowanceForTheRestOfAClockWindowAndTheNextMinuteOfARollingOne) {
    // 15 minutes at 102 dB in a half-hour of 99 dB: 10·log10(2·10^9.9 − 10^10.2) for the rest.
    LiveRun din("de-din15905-5");
    din.Play(10, 900, 102.0);
    EXPECT_NEAR(din.Live().allowance, 75.76, 0.005);
    EXPECT_EQ(din.Live().windowStart, std::int64_t(kStart));
    EXPECT_EQ(din.Live().windowEnd, std::int64_t(kStart) + 1800);
    // The desk's summary: the binding metric, what it allows and for how long.
    const CLiveCompliance::Foh foh = din.live.FrontOfHouse();
    ASSERT_TRUE(foh.valid);
    EXPECT_EQ(foh.metric, "LAeq,30min");  // LCpeak still has 13 dB
    EXPECT_STREQ(foh.letters, "A");
    EXPECT_NEAR(foh.allowance, 75.76, 0.005);
    EXPECT_NEAR(foh.Headroom(), 75.76 - 102.0, 0.005);
    EXPECT_EQ(foh.windowLeft, std::optional<std::int64_t>(900));
    din.Play(910, 1790, 60.0);
    din.Play(1800, 1800, 60.0);  // the half-hour is full: the next one starts empty
    EXPECT_NEAR(din.Live().allowance, 99.0, 1e-9);

    // After half an hour at 99 dB, the window ending 60 s on binds:
    // 10·log10((900·10^10 − 840·10^9.9) / 60).
    LiveRun who("who-2022");
    who.Play(10, 1800, 99.0);
    EXPECT_NEAR(who.Live().allowance, 105.89, 0.005);
    EXPECT_EQ(who.live.FrontOfHouse().windowLeft, std::optional<std::int64_t>(60));  // the next minute
    EXPECT_FALSE(CLiveCompliance().FrontOfHouse().valid);
    EXPECT_NEAR(who.Live().value, 99.0, 1e-9);
    LiveRun atLimit("who-2022");
    atLimit.Play(10, 1800, 100.0);
    EXPECT_NEAR(atLimit.Live().allowance, 100.0, 1e-9);
    // A rolling window already far above its limit leaves nothing to play.
    LiveRun over("who-2022");
    over.Play(10, 1800, 110.0);
    EXPECT_EQ(over.Live().allowance, -INFINITY);
}

TEST(LiveCompliance, AlarmsOncePerWindowAndNotWithinFiveMinutes) {
    // 101 dB for an hour against DIN's 99 dB: the first half-hour warns at once
    // (headroom), its closing above the limit is the same window, the second
    // half-hour warns at its start.
    LiveRun din("de-din15905-5");
    din.Play(10, 3600, 101.0);
    ASSERT_EQ(din.alarms.size(), 2u);
    EXPECT_FALSE(din.alarms[0].exceeded);
    EXPECT_EQ(din.alarms[0].at, std::int64_t(kStart) + 10);
    EXPECT_EQ(din.alarms[0].windowStart, std::int64_t(kStart));
    EXPECT_EQ(din.alarms[1].windowStart, std::int64_t(kStart) + 1800);
    EXPECT_EQ(din.alarms[1].at, std::int64_t(kStart) + 1810);

    // LAFmax above 125 dB at 12:02, 12:05 and 12:08: the second is within five minutes.
    LiveRun swiss("ch-v-nissg", "100");
    swiss.Play(10, 110, 85.0);
    swiss.Peak(120, 85.0, 126.0);
    swiss.Play(130, 290, 85.0);
    swiss.Peak(300, 85.0, 127.0);
    swiss.Play(310, 470, 85.0);
    swiss.Peak(480, 85.0, 128.0);
    ASSERT_EQ(swiss.alarms.size(), 2u);
    EXPECT_TRUE(swiss.alarms[0].exceeded);
    EXPECT_EQ(swiss.alarms[0].metric, "LAFmax");
    EXPECT_NEAR(swiss.alarms[0].value, 126.0, 1e-6);
    EXPECT_EQ(swiss.alarms[0].at, std::int64_t(kStart) + 120);
    EXPECT_EQ(swiss.alarms[1].at, std::int64_t(kStart) + 480);

    // Plenty of headroom: no alarm at all.
    LiveRun quiet("who-2022");
    quiet.Play(10, 3600, 92.0);
    EXPECT_TRUE(quiet.alarms.empty());

    // The headroom setting decides how early: 97 dB leaves 3.9 dB in WHO's window.
    LiveRun early("who-2022");
    early.live.SetAlarmHeadroom(5.0);
    early.Play(10, 1800, 97.0);
    EXPECT_FALSE(early.alarms.empty());
}

TEST(LiveCompliance, AWindowNotYetWholeAlarmsOnceSilenceCouldNotSaveIt) {
    // 130 dB against WHO: after the first 10 s the 15 minutes are at least
    // 130 + 10·log10(10 / 900) = 110.5 dB, whatever follows.
    LiveRun loud("who-2022");
    loud.Play(10, 600, 130.0);
    ASSERT_EQ(loud.alarms.size(), 1u);
    EXPECT_TRUE(loud.alarms[0].exceeded);
    EXPECT_EQ(loud.alarms[0].at, std::int64_t(kStart) + 10);
    EXPECT_NEAR(loud.alarms[0].value, 130.0 + 10 * std::log10(10.0 / 900.0), 1e-9);
    EXPECT_EQ(loud.live.Snapshot().result.verdict, Verdict::Exceeded);
    // 99 dB for 10 minutes: no proof either way yet.
    LiveRun fair("who-2022");
    fair.Play(10, 600, 99.0);
    EXPECT_EQ(fair.live.Snapshot().result.verdict, Verdict::Incomplete);
    EXPECT_EQ(fair.live.Snapshot().result.metrics[0].measurability, Measurability::TooShort);

    // A Swedish quarter from the first record on (the log starts at 12:05): the
    // 5 unmeasured minutes count as silent, so 300 s at 95 dB leave
    // 10·log10((900·10^10 − 300·10^9.5) / 300) = 104.3 dB for the last 5 minutes.
    LiveRun swedish("se-fohmfs-2014", "", {});
    swedish.log.header.startTime = kStart + 300;
    swedish.live.Follow(swedish.log);
    swedish.Play(10, 10, 95.0);
    EXPECT_TRUE(swedish.Live().valid);
    EXPECT_EQ(swedish.Live().windowStart, std::int64_t(kStart));
    swedish.Play(20, 300, 95.0);
    EXPECT_NEAR(swedish.Live().allowance, 10 * std::log10((900 * 1e10 - 300 * std::pow(10, 9.5)) / 300), 1e-9);
    EXPECT_NE(swedish.live.ProgressText().find("may play"), std::string::npos) << swedish.live.ProgressText();
}

TEST(LiveCompliance, AnotherLogStartsOverWithoutAlarmsForItsPast) {
    LiveRun run("who-2022");
    run.Play(10, 600, 90.0);
    CLeqData other;
    Shape(other, {}, kStart + 86400);
    AddRecords(other, 10, 1800, [](std::uint32_t) { return 110.0; });
    EXPECT_TRUE(run.live.Follow(other).empty());
    const CLiveCompliance::Status s = run.live.Snapshot();
    EXPECT_NEAR(s.result.metrics[0].highest, 110.0, 1e-9);
    AddRecords(other, 1810, 1810, [](std::uint32_t) { return 110.0; });
    EXPECT_EQ(run.live.Follow(other).size(), 1u);
    EXPECT_FALSE(run.live.Select("no-such-rule"));
    EXPECT_TRUE(run.live.IsActive());
}

TEST(LiveCompliance, HeadroomSettingKeepsItsDefaultAndRange) {
    testsupport::ScopedSettingsDir settingsDir;
    EXPECT_DOUBLE_EQ(ComplianceSettings::Load().alarmHeadroom, 3.0);
    ComplianceSettings s;
    s.profile = "who-2022";
    s.alarmHeadroom = 4.5;
    ASSERT_TRUE(s.Save());
    EXPECT_DOUBLE_EQ(ComplianceSettings::Load().alarmHeadroom, 4.5);
    EXPECT_EQ(ComplianceSettings::Load().profile, "who-2022");
    s.alarmHeadroom = 500;
    ASSERT_TRUE(s.Save());
    EXPECT_DOUBLE_EQ(ComplianceSettings::Load().alarmHeadroom, 3.0);
}

TEST(LiveCompliance, AlarmGoesOutAsANotification) {
    if (!mailtest::HaveAiosmtpd())
        GTEST_SKIP() << "python3-aiosmtpd is not installed";
    testsupport::TempDir store;
    mailtest::MailServer server;
    ASSERT_TRUE(server.Start(store.path(), {})) << server.output();

    LiveRun run("se-fohmfs-2014", "with-children");
    run.Play(10, 600, 88.0);
    run.Play(610, 610, 106.0);  // LAFmax 111 dB against 110
    ASSERT_EQ(run.alarms.size(), 1u);

    NotificationJob job;
    SetRecordText(job.record.server, "127.0.0.1");
    job.record.port = static_cast<std::uint32_t>(server.port);
    SetRecordText(job.record.to, "anna@example.se");
    SetRecordText(job.record.from, "logger@example.se");
    SetRecordText(job.record.subject, "Kalvora log");
    SetRecordText(job.record.message, "From the mixing desk");
    job.record.attachLog = false;
    job.logPath = "unused.leq";
    job.alarm = run.alarms[0].Text();
    std::string error;
    ASSERT_EQ(SendNotification(job, &error), NotificationOutcome::Sent) << error;

    const std::string data = ReadText(store.file("1.data"));
    for (const char* want : {"Subject: Alarm: Kalvora log\r\n", "profile se-fohmfs-2014 (class with-children)",
                             "LAFmax: 111.0 dB, above its limit of 110.0 dB",
                             "Window: 2026-06-01T12:10:00+02:00 to 2026-06-01T12:10:10+02:00",
                             "Time:   2026-06-01T12:10:10+02:00", "From the mixing desk"})
        EXPECT_NE(data.find(want), std::string::npos) << want << "\n---- in ----\n" << data;
}

}  // namespace

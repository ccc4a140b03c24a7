// kalvora-cli profiles, compliance and export --csv, run as the built program.

#include "log/CLeqData.h"
#include "profiles/Profiles.h"
#include "profiles/tests/ProfileLogs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

using namespace profiletest;
using testsupport::RunCommand;
using testsupport::TempDir;

namespace {

// Saves a log of `level` dB for 40 minutes, with a minute missing when asked.
std::string SaveLog(const TempDir& dir, const std::string& name, double level, std::uint32_t weighting = 0,
                    bool gap = false) {
    CLeqData log;
    Shape(log, {weighting});
    AddRecords(log, 10, 1200, [&](std::uint32_t) { return level; });
    // A record's elapsed time marks its end, so with the gap the second run starts at 1270 and its
    // first record covers 1260 to 1270. That leaves 1200 to 1260 unmeasured, the 60 s from
    // 12:20:00 that the gap case expects. Without it, 1210 follows on directly.
    AddRecords(log, gap ? 1270 : 1210, 2400, [&](std::uint32_t) { return level; });
    // EXPECT rather than ASSERT: the fatal macros return without a value, which does not compile
    // in a function returning a string.
    EXPECT_TRUE(log.Save(dir.file(name))) << log.getError();
    return dir.file(name);
}

// The text form must print one line per profile in the order of Profiles(), each starting with the
// id and two spaces. For the JSON form only the beginning is compared, which ties who-2022 to the
// first place in the list.
TEST(CliCompliance, ProfilesListsEveryRule) {
    std::string out;
    ASSERT_EQ(RunCommand({testsupport::CliPath(), "profiles"}, &out), 0) << out;
    std::istringstream lines(out);
    std::string line;
    std::size_t n = 0;
    while (std::getline(lines, line)) {
        // Fatal, because the next line indexes Profiles() with n; one line too many would read
        // past its end.
        ASSERT_LT(n, compliance::Profiles().size());
        EXPECT_EQ(line.rfind(compliance::Profiles()[n].id + "  ", 0), 0u) << line;
        ++n;
    }
    // The loop catches surplus or misordered lines; only this count catches a list that stops
    // early.
    EXPECT_EQ(n, compliance::Profiles().size());
    ASSERT_EQ(RunCommand({testsupport::CliPath(), "profiles", "--json"}, &out), 0);
    EXPECT_EQ(out.rfind("[{\"id\":\"who-2022\"", 0), 0u) << out;
}

// Writes the logs first, then runs the program once per table row and checks both its exit status
// and a piece of its output. The status alone could not tell an incomplete verdict from a metric
// that is not measurable, as both give 4.
TEST(CliCompliance, ExitStatusTellsTheVerdict) {
    TempDir dir;
    const std::string quiet = SaveLog(dir, "quiet.leq", 95.0);
    const std::string loud = SaveLog(dir, "loud.leq", 101.0);
    const std::string gap = SaveLog(dir, "gap.leq", 95.0, 0, true);
    const std::string cWeighted = SaveLog(dir, "c.leq", 95.0, 2);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the program opens the file.
    std::ofstream(dir.file("broken.leq")) << "not a log";
    // Ten minutes, shorter than WHO's window: 99 dB proves nothing, 130 dB an exceedance.
    auto shortLog = [&](const std::string& name, double level) {
        CLeqData log;
        Shape(log, {});
        AddRecords(log, 10, 600, [&](std::uint32_t) { return level; });
        EXPECT_TRUE(log.Save(dir.file(name))) << log.getError();
        return dir.file(name);
    };
    const std::string short99 = shortLog("short99.leq", 99.0), short130 = shortLog("short130.leq", 130.0);
    // Damaged copies of the quiet log: every interval NaN, and ten records running back.
    auto damaged = [&](const std::string& name, const std::function<void(std::vector<LogRecord>&)>& damage) {
        CLeqData log;
        Shape(log, {});
        AddRecords(log, 10, 2400, [&](std::uint32_t) { return 95.0; });
        // The damage goes in after the records are built and before Save, so the file itself
        // carries it and the program has to find it on loading.
        damage(log.records);
        EXPECT_TRUE(log.Save(dir.file(name))) << log.getError();
        return dir.file(name);
    };
    const std::string noUsable = damaged("nan.leq", [](std::vector<LogRecord>& rs) {
        for (auto& r : rs)
            r.duration = std::numeric_limits<float>::quiet_NaN();
    });
    const std::string backwards = damaged("back.leq", [](std::vector<LogRecord>& rs) {
        // Records 100 to 109 end at 1010 to 1100 s and move to 510 to 600 s, behind record 99 at
        // 1000 s. Leaving them out opens one gap of 100 s, so 2300 of 2400 s remain: 95.8 %
        // covered, 230 usable records.
        for (std::size_t i = 100; i < 110; ++i)
            rs[i].elapsed -= 500;
    });
    // Status 0 is compliant, 3 exceeded and 4 undecided, whether from a gap, too little data or an
    // unsuitable weighting. 1 means the log could not be used, 2 a wrong command line.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* output;  // expected in stdout (or stderr for failures)
    };
    // 2400 s of a rolling hour and 600 s of a 15-minute window are both two thirds, so the lowest
    // possible value is 10·log10(2/3) = 1.761 dB below the level. 101 dB gives 99.2, above 93 but
    // not above 100; 95 dB gives 93.2, and 99 dB gives 97.2. The short log ends at 12:10, hence
    // its window starts at 11:55, before the log does.
    const Case cases[] = {
        {{quiet, "--profile", "who-2022"}, 0, "Verdict:   compliant"},
        {{loud, "--profile", "who-2022"}, 3, "Verdict:   exceeded"},
        // 40 minutes against a rolling hour: at least L − 1.761 dB.
        {{loud, "--profile", "ch-v-nissg", "--class", "93", "--json"}, 3, "\"verdict\":\"exceeded\""},
        {{loud, "--profile", "ch-v-nissg", "--class", "100"}, 4, "Verdict:   incomplete"},
        {{quiet, "--profile", "ch-v-nissg", "--class", "96"}, 4, "(2400 s measured, at least 93.2 dB)"},
        {{gap, "--profile", "who-2022", "--json"}, 4, "\"gaps\":[{\"start\":\"2026-06-01T12:20:00+02:00\",\"seconds\":60}]"},
        {{cWeighted, "--profile", "de-din15905-5"}, 4, "not measurable from this log"},
        {{short99, "--profile", "who-2022"}, 4,
         "too little data for a whole window (600 s measured, at least 97.2 dB)"},
        {{short99, "--profile", "who-2022", "--json"}, 4,
         "\"measurable\":false,\"highest\":97.2,\"highest_at\":\"2026-06-01T11:55:00+02:00\",\"windows_above\":0,"
         "\"seconds_above\":0,\"first_exceedance\":null,\"partial\":true,\"partial_windows\":1,"
         "\"seconds_measured\":600}"},
        {{short130, "--profile", "who-2022", "--json"}, 3, "\"partial\":true,\"partial_windows\":1,\"seconds_measured\":600}"},
        {{loud, "--profile", "de-din15905-5", "--csv"}, 3, "\"LAeq,30min\",2026-06-01T12:00:00+02:00,2026-06-01T12:30:00+02:00,101.0,99.0,1,0,0\n"},
        {{noUsable, "--profile", "who-2022"}, 1, "nan.leq: no usable record (240 damaged)\n"},
        {{backwards, "--profile", "who-2022"}, 4, "95.8 % covered, 1 gap, 10 damaged records left out"},
        {{backwards, "--profile", "who-2022", "--json"}, 4, "\"usable_records\":230,\"damaged_records\":10}"},
        {{dir.file("missing.leq"), "--profile", "who-2022"}, 1, "cannot read"},
        {{dir.file("broken.leq"), "--profile", "who-2022"}, 1, "cannot read"},
        {{quiet}, 2, "--profile ID is required"},
        {{quiet, "--profile", "xx"}, 2, "unknown profile 'xx'"},
        {{quiet, "--profile", "fr-2017-1244", "--class", "kids"}, 2, "classes: adults, children-under-6"},
        {{quiet, "--profile", "who-2022", "--json", "--csv"}, 2, "cannot be used together"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {testsupport::CliPath(), "compliance"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out;
        EXPECT_EQ(RunCommand(argv, &out), c.status) << c.args[0] << "\n" << out;
        // The search covers part of the output only, so a row holds just the text that matters to
        // it; the whole output is printed when it fails.
        EXPECT_NE(out.find(c.output), std::string::npos) << c.output << "\n" << out;
    }
}

// Two files come from one log: some.leq keeps usable records, none.leq has none. The loader's own
// counts are checked first, then plot and report must succeed on the one and fail on the other
// with the message compliance gives.
TEST(CliCompliance, PlotAndReportLeaveDamagedRecordsOutAsComplianceDoes) {
    TempDir dir;
    CLeqData log;
    Shape(log, {});
    AddRecords(log, 10, 600, [](std::uint32_t) { return 95.0; });
    // Records 20 to 29 end at 210 to 300 s and move to 60 to 150 s, behind record 19 at 200 s. The
    // shift must stay below 210, since elapsed is unsigned and would wrap.
    for (std::size_t i = 20; i < 30; ++i)
        log.records[i].elapsed -= 150;  // run back: left out
    log.records[40].levelMax = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(log.Save(dir.file("some.leq")));
    // Only after some.leq is saved, as the same log is now spoiled in full for none.leq.
    for (LogRecord& r : log.records)
        r.duration = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(log.Save(dir.file("none.leq")));

    CLeqData loaded;
    bool noData = false;
    ASSERT_TRUE(loaded.Load(dir.file("some.leq"), noData));
    // Ten disordered records and the one with the infinite maximum make 11, leaving 49 of 60.
    EXPECT_EQ(loaded.LeaveOutDamagedRecords(), 11u);
    EXPECT_EQ(loaded.records.size(), 49u);
    EXPECT_EQ(loaded.LeftOutRecords(), 11u);
    EXPECT_EQ(loaded.DisorderedRecord(), 0u);
    EXPECT_DOUBLE_EQ(loaded.overallMax, 100.0);  // the infinite maximum is gone with its record

    for (const char* command : {"plot", "report"}) {
        const std::string ext = std::string(command) == "plot" ? ".png" : ".pdf";
        std::string out;
        EXPECT_EQ(RunCommand({testsupport::CliPath(), command, dir.file("some.leq"), "-o", dir.file(command + ext)},
                             &out),
                  0)
            << command << "\n" << out;
        EXPECT_EQ(RunCommand({testsupport::CliPath(), command, dir.file("none.leq"), "-o", dir.file(command + ext)},
                             &out),
                  1)
            << command;
        EXPECT_NE(out.find("none.leq: no usable record (60 damaged)\n"), std::string::npos) << command << "\n" << out;
    }
}

TEST(CliCompliance, CsvOntoAFullDeviceFailsWithOneLine) {
    TempDir dir;
    const std::string log = SaveLog(dir, "night.leq", 95.0);
    std::string out;
    // Every write to /dev/full fails for lack of space. Only standard output goes there, so the
    // error message still reaches the test. The paths are passed as $0 and $1, which spares
    // quoting them in the script.
    EXPECT_EQ(RunCommand({"/bin/sh", "-c",
                          "exec \"$0\" compliance \"$1\" --profile who-2022 --csv > /dev/full",
                          testsupport::CliPath(), log},
                         &out),
              1);
    EXPECT_EQ(out, "kalvora-cli compliance: cannot write the output\n");
}

TEST(CliCompliance, ExportCsvWritesTheRecordsAndNeverTheLog) {
    TempDir dir;
    const std::string log = SaveLog(dir, "night.leq", 95.0);
    std::string out;
    ASSERT_EQ(RunCommand({testsupport::CliPath(), "export", log, "--csv", "-o", dir.file("night.csv")}, &out), 0) << out;
    const std::string csv = ReadText(dir.file("night.csv"));
    // The first row pins the column order and the number formats; its time is 12:00:10 because a
    // record is stamped with the end of its interval.
    EXPECT_EQ(csv.rfind("elapsed_s,time,level_min_db,level_max_db,level_mean_db,session_leq_db,period_leq_db,"
                        "interval_leq_db,duration_s,overload,lc_peak_db\n"
                        "10,2026-06-01T12:00:10+02:00,90.00,100.00,95.00,95.00,0.00,95.00,10,0,115.00\n",
                        0),
              0u)
        << csv.substr(0, 300);
    // One header line and 240 records of 10 s for the 40 minutes, each ended by a newline.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 240);

    const std::string before = ReadText(log);
    EXPECT_EQ(RunCommand({testsupport::CliPath(), "export", log, "--csv", "-o", log}, &out), 1);
    EXPECT_EQ(out, "kalvora-cli export: the output is the input log\n");
    // The exit status alone would not show a log that was emptied before the refusal, so its
    // content is compared as well.
    EXPECT_EQ(ReadText(log), before);
    // A log that cannot be read leaves an earlier file as it was.
    std::ofstream(dir.file("broken.leq")) << "not a log";
    EXPECT_EQ(RunCommand({testsupport::CliPath(), "export", dir.file("broken.leq"), "--csv", "-o", dir.file("night.csv")}, &out), 1);
    // Relies on night.csv from the first export still being there: a failed export must neither
    // truncate nor remove it.
    EXPECT_EQ(ReadText(dir.file("night.csv")), csv);
    EXPECT_EQ(RunCommand({testsupport::CliPath(), "export", log, "--csv", "--tabs", "-o", dir.file("x.csv")}, &out), 2);
}

}  // namespace

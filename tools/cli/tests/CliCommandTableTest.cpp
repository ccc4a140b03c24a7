// Options and messages across kalvora-cli's commands, run as the built program
// on one small crafted log: a table per behaviour rather than a test per command.
#include "log/tests/LeqTestFiles.h"
#include "tests/support/DevSim.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

using namespace leq;
using namespace leqtest;
using testsupport::LineCount;
using testsupport::PathExists;
using testsupport::RunCommand;
using testsupport::TempDir;

namespace {

// Reads the whole file untranslated, so a CR or a high byte arrives as it was written. A file that
// can't be opened gives an empty string, which fails the signature checks below instead of
// throwing.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// No byte a terminal would act on: every control character is escaped.
bool TerminalSafe(const std::string& text) {
    // The cast matters where char is signed: without it a UTF-8 byte such as 0xC3 would be
    // negative and fail the 0x20 test. The newline is the one control character let through, since
    // output is told in lines; tab, CR, ESC and BEL all fail.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F); });
}

// Takes args by value so that the program's path can be put in front without touching the caller's
// list, which the tables still print on a failure. The result is compared with the exit status
// throughout: 0 for success, 1 for a failure at run time, 2 for a usage error; compliance has
// further values for its verdicts.
int Cli(std::vector<std::string> args, std::string* out, std::chrono::seconds timeout = std::chrono::seconds(60)) {
    args.insert(args.begin(), testsupport::CliPath());
    return RunCommand(args, out, timeout);
}

// 10 s records from 0 to 900 s with the device silent for 300-390 s and 600-690 s.
class CliCommandTable : public ::testing::Test {
protected:
    void SetUp() override {
        // The times kept are 10 to 300, 400 to 600 and 700 to 900, so 30 + 21 + 21 = 72 records. A
        // record's time is the end of its 10 s, so the step from 300 to 400 leaves 90 s
        // unrecorded, not 100. The info test counts on two gaps of that length.
        std::vector<LogRecord> records;
        for (std::uint32_t t = 10; t <= 900; t += 10)
            if ((t <= 300 || t >= 400) && (t <= 600 || t >= 700))
                records.push_back(Rec(t, 60, 60));
        LogHeader h = SampleHeader();
        // Taken from the vector, so the header agrees with the records that follow it even when
        // the loop above changes.
        h.recordCount = static_cast<std::uint32_t>(records.size());
        WriteFile(log, MakeImage(kMagicCurrent, h, SampleInfo(), records));
    }
    // Must stay above log: members are initialised in the order they are declared, and log's
    // initialiser calls dir.file().
    TempDir dir;
    testsupport::ScopedSettingsDir settings;
    const std::string log = dir.file("gig.leq");
};

// Runs plot for each name, then checks the first bytes of the picture, so a PNG written under a
// .jpg name would fail. Names without a known extension must be refused by plot and spl alike. The
// last part needs a simulated device, because spl draws from live readings.
TEST_F(CliCommandTable, PicturesTakeTheFormatTheirNameGives) {
    struct Case {
        const char* name;
        // Built from a literal, so the text ends at the first zero byte; a signature that contains
        // one would be cut short here and compare too little.
        std::string magic;  // "" = refused as a usage error
    } cases[] = {
        {"g.png", "\x89PNG\r\n\x1a\n"}, {"g.PNG", "\x89PNG\r\n\x1a\n"}, {"g.jpg", "\xFF\xD8\xFF"},
        {"g.jpeg", "\xFF\xD8\xFF"},      {"g.svg", "<?xml"},             {"g", ""},
        {"g.bmp", ""},                   {"g.png.txt", ""},
    };
    // The last extension decides, whatever its case: g.PNG is a PNG, while g.png.txt is refused
    // although .png occurs in it.
    for (const Case& c : cases) {
        std::string out;
        const std::string file = dir.file(c.name);
        if (c.magic.empty()) {
            EXPECT_EQ(Cli({"plot", log, "-o", file}, &out), 2) << c.name << out;
            // The message has to list the formats that would be taken, not just reject this one.
            EXPECT_NE(out.find(".png, .jpg, .jpeg or .svg"), std::string::npos) << out;
            EXPECT_EQ(LineCount(out), 1) << out;
            // The refusal must come before the output is created, or an empty file would be left
            // under the refused name.
            EXPECT_FALSE(PathExists(file)) << c.name;
            // spl refuses it before it looks for a device.
            EXPECT_EQ(Cli({"spl", "--device", "127.0.0.1:9", "-o", file}, &out), 2) << c.name << out;
            // Were the device tried first, the run would end with 1 and a message about the
            // device, as the dead address does in EveryFailureIsOneLine. Status 2 with this text
            // shows which check came first.
            EXPECT_NE(out.find(".png, .jpg, .jpeg or .svg"), std::string::npos) << out;
            continue;
        }
        ASSERT_EQ(Cli({"plot", log, "-o", file, "--size", "320x200"}, &out), 0) << c.name << out;
        // rfind with position 0 can match only at the start, so the result is 0 or npos: a
        // starts-with test that doesn't search the rest of the picture.
        EXPECT_EQ(Bytes(file).rfind(c.magic, 0), 0u) << c.name;
    }
    // An XML declaration opens any XML document, so the signature alone doesn't prove a drawing;
    // the svg element does.
    EXPECT_NE(Bytes(dir.file("g.svg")).find("<svg"), std::string::npos);

    testsupport::ChildProcess sim;
    int port = 0;
    // Fills port, which the spl runs below need. ASSERT stops here, since without the simulator
    // both would fail for a reason that has nothing to do with pictures.
    ASSERT_TRUE(testsupport::StartDevSim(sim, port)) << sim.output();
    for (const Case& c : {Case{"w.svg", "<?xml"}, Case{"w.JPG", "\xFF\xD8\xFF"}}) {
        std::string out;
        // One second of readings keeps the run short; the file is looked at only after the command
        // has ended with 0.
        ASSERT_EQ(Cli({"spl", "--device", "127.0.0.1:" + std::to_string(port), "-o", dir.file(c.name), "--seconds", "1",
                       "--size", "320x200"},
                      &out),
                  0)
            << out;
        EXPECT_EQ(Bytes(dir.file(c.name)).rfind(c.magic, 0), 0u) << c.name;
    }
}

// One table for values that are accepted, refused or adjusted. The rows share the folder and run
// in order, so a later row may find out.txt, out.png or out.pdf already written by an earlier one;
// the table therefore checks status and text, not the files.
TEST_F(CliCommandTable, OptionValuesAcrossTheCommands) {
    const std::string txt = dir.file("out.txt"), csv = dir.file("out.csv"), png = dir.file("out.png"),
                      pdf = dir.file("out.pdf");
    // Some rows prove that a value is accepted by failing on something checked after it. With
    // --guideline BRITISH and --weighting z the complaint is "is a folder", so both values got
    // through; with brit in the same place the complaint is about --guideline. DarkBlue, SMTPS and
    // WHO-2022 are tested the same way, which spares a device or a mail server.
    struct Case {
        // The zoom rows sit on the edge of a log that ends at 900 s: 900:1000 shares no time with
        // it and is refused, 899:1000 shares the last second and is taken.
        std::vector<std::string> args;
        // The compliance row that succeeds in judging the log expects 4, not 0: the status carries
        // the verdict, so a value other than 0 need not be a failure.
        int status;
        // An empty needle is found at position 0 of any text, so rows with "" check the status
        // alone.
        std::string needle;  // in the output
    } cases[] = {
        // A zoom that misses the log names the log's span.
        {{"export", log, "-o", txt, "--zoom", "5000000:6000000"}, 2,
         "--zoom 5000000:6000000 lies outside the log, which spans 0 to 900 s"},
        {{"plot", log, "-o", png, "--zoom", "900:1000"}, 2, "which spans 0 to 900 s"},
        {{"report", log, "-o", pdf, "--zoom", "5000:6000"}, 2, "which spans 0 to 900 s"},
        {{"export", log, "-o", txt, "--zoom", "899:1000"}, 0, ""},
        // --csv takes no report options, the encoding included.
        {{"export", log, "--csv", "-o", csv, "--encoding", "utf-8"}, 2, "--csv writes every record and takes no report"},
        {{"export", log, "--csv", "-o", csv, "--tabs"}, 2, "--csv writes every record and takes no report"},
        // Choices whatever their case; a wrong one lists them.
        {{"export", log, "-o", txt, "--encoding", "UTF-8"}, 0, ""},
        {{"export", log, "-o", txt, "--encoding", "Windows-1252"}, 0, ""},
        {{"report", log, "-o", pdf, "--paper", "LETTER"}, 0, ""},
        {{"report", log, "-o", pdf, "--paper", "A5"}, 2, "--paper must be a4 or letter, not 'A5'"},
        {{"plot", log, "-o", png, "--curves", "MAX,Session", "--size", "320X200"}, 0, ""},
        {{"record", "--device", "127.0.0.1:9", "-o", dir.path(), "--guideline", "BRITISH", "--weighting", "z"}, 2,
         "is a folder"},
        {{"record", "--device", "127.0.0.1:9", "-o", dir.path(), "--guideline", "brit"}, 2,
         "--guideline must be generic, british or swedish, not 'brit'"},
        {{"spl", "--device", "127.0.0.1:9", "-o", dir.file("x.gif"), "--scheme", "DarkBlue"}, 2, ".png, .jpg"},
        {{"spl", "--device", "127.0.0.1:9", "-o", png, "--scheme", "red"}, 2,
         "--scheme must be blue, darkblue or green, not 'red'"},
        {{"mail", "--server", "", "--tls", "SMTPS", "--guideline", "Swedish"}, 2, "You must enter a valid SMTP server!"},
        {{"compliance", log, "--profile", "FR-2017-1244", "--class", "Children-Under-6"}, 4, "Verdict:"},
        {{"compliance", log, "--profile", "fr-2017-1244", "--class", "kids"}, 2,
         "unknown class 'kids' for fr-2017-1244 (classes: adults, children-under-6)"},
        {{"record", "--device", "127.0.0.1:9", "-o", dir.path(), "--profile", "WHO-2022"}, 2, "is a folder"},
        {{"record", "--device", "127.0.0.1:9", "-o", dir.file("r.leq"), "--profile", "who"}, 2, "unknown profile 'who'"},
        {{"mail", "--server", "x", "--tls", "ssl"}, 2, "--tls must be starttls, smtps or none, not 'ssl'"},
        // One prefix, and the file named once.
        {{"report", log, "-o", dir.file("no/such/out.pdf")}, 1, ": cannot create " + dir.file("no/such/out.pdf") + ": "},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Cli(c.args, &out), c.status) << c.args[0] << " " << c.args.back() << "\n" << out;
        EXPECT_NE(out.find(c.needle), std::string::npos) << out;
        // Just the failures are held to a single line. A run that works may print more, and so may
        // a compliance verdict with status 4.
        if (c.status == 1 || c.status == 2) {
            EXPECT_EQ(LineCount(out), 1) << out;
            // Guards the last row above all: the report fails with "cannot create" and the path,
            // and a second wording of the same failure must not be wrapped around it.
            EXPECT_EQ(out.find("cannot write"), std::string::npos) << out;
        }
    }
}

// Checks the layout of info for a log with two gaps: the first stands beside the label, the second
// on the next line, indented to the same column.
TEST_F(CliCommandTable, InfoPutsEachGapOnALineOfItsOwn) {
    std::string out;
    ASSERT_EQ(Cli({"info", log}, &out), 0) << out;
    EXPECT_NE(out.find("  Gaps in the records:           2\n"), std::string::npos) << out;
    // The label and its padding fill 33 columns, the same width as in the line that counts the
    // gaps.
    const auto gap = out.find("  Gap:                           ");
    ASSERT_NE(gap, std::string::npos) << out;
    // Start of the line after the first gap. Without a newline find gives npos, and adding 1 wraps
    // to 0; the substr below is then still valid and fails on the text at the top of the output.
    const auto next = out.find('\n', gap) + 1;
    EXPECT_EQ(out.substr(next, 33), std::string(33, ' ')) << out;
    // Searched from next, so the first gap's equal length can't satisfy it. The second gap runs
    // from 600 to 690 s, which is 90 s or 01m30s.
    EXPECT_NE(out.find("for 01m30s", next), std::string::npos) << out;
    // Looks for the four characters backslash, x, 0, A, not for a newline. They would appear if
    // both gaps were joined by a newline in one value and that value then went through the
    // escaping of control characters.
    EXPECT_EQ(out.find("\\x0A"), std::string::npos) << out;
}

// Both CSV outputs as a CSV reader and a database take them: every row has the
// header's fields, and a field with a comma (the metric "LAeq,15min") is quoted.
TEST(CliCsv, ExportAndComplianceReadAsCsvAndImportIntoSqlite) {
    TempDir dir;
    std::vector<LogRecord> records;
    // 240 records covering 40 minutes, the first at 10 s. The expected "11 240 0 10" below depends
    // on both numbers.
    for (std::uint32_t t = 10; t <= 2400; t += 10)
        records.push_back(Rec(t, 101, 101));
    LogHeader h = SampleHeader();
    h.recordCount = static_cast<std::uint32_t>(records.size());
    h.weightingIndex = 0;
    const std::string log = dir.file("night.leq");
    WriteFile(log, MakeImage(kMagicCurrent, h, SampleInfo(), records));

    std::string out;
    ASSERT_EQ(Cli({"export", log, "--csv", "-o", dir.file("records.csv")}, &out), 0) << out;
    // The arguments after the script become $0, $1 and $2, so the paths are never parsed as shell
    // text and may hold spaces. The redirection puts only standard output into the CSV file. The
    // shell ends with the status of its one command, so status is that of compliance.
    const int status = RunCommand({"/bin/sh", "-c", "\"$0\" compliance \"$1\" --profile be-vlarem-cat3 --csv > \"$2\"",
                                   testsupport::CliPath(), log, dir.file("windows.csv")},
                                  &out);
    // 0, 3 and 4 all mean that compliance ran to its end, and which verdict this log earns doesn't
    // matter here. 1 and 2 are failures that would leave no usable CSV.
    ASSERT_TRUE(status == 0 || status == 3 || status == 4) << status << out;

    // The expected texts are prefixes. For records.csv they fix everything: 11 fields, 240 rows, 0
    // odd rows, first field 10. For windows.csv they fix the 8 columns and leave the number of
    // rows open; the space or newline after the 8 keeps 80 from matching.
    struct Case {
        const char* file;
        const char* reader;  // fields, data rows, rows with another count, first field of the first row
        const char* table;   // columns, rows and the first field as the database has them
    } cases[] = {
        {"records.csv", "11 240 0 10", "11\n240\n10|"},
        {"windows.csv", "8 ", "8\n"},
    };
    for (const Case& c : cases) {
        const std::string file = dir.file(c.file);
        // newline='' hands the line ends to the csv module unchanged, as it needs to tell a break
        // inside quotes from the end of a row. A file without data rows makes rows[1] raise, so
        // python ends with an error and the ASSERT catches it.
        ASSERT_EQ(RunCommand({"/usr/bin/python3", "-c",
                              "import csv, sys\n"
                              "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                              "n = len(rows[0])\n"
                              "print(n, len(rows) - 1, sum(len(r) != n for r in rows), rows[1][0])\n",
                              file},
                             &out),
                  0)
            << out;
        EXPECT_EQ(out.rfind(c.reader, 0), 0u) << c.file << ": " << out;
        // Needed for windows.csv, whose prefix stops after the field count. The row count can't be
        // the 0 found here, since a file without data rows has already failed.
        EXPECT_NE(out.find(" 0 "), std::string::npos) << c.file << ": " << out;  // no row with another count
        // The first data row's count of fields is the header's; sqlite says so for any row that is not.
        ASSERT_EQ(RunCommand({"sqlite3", ":memory:", ".import --csv " + file + " t",
                              "SELECT count(*) FROM pragma_table_info('t');", "SELECT count(*) FROM t;",
                              "SELECT * FROM t LIMIT 1;"},
                             &out),
                  0)
            << out;
        // sqlite prints one result per line with | between columns, so "10|" shows that the first
        // field is exactly 10 and ends there.
        EXPECT_EQ(out.rfind(c.table, 0), 0u) << c.file << ": " << out;
        // A row of the wrong length gets a warning that names the expected number of columns, but
        // the import goes on, so the exit status alone would not show it.
        EXPECT_EQ(out.find("expected"), std::string::npos) << c.file << ": " << out;
        // The warning for a short row says that the rest is filled with NULL.
        EXPECT_EQ(out.find("NULL"), std::string::npos) << c.file << ": " << out;
    }
    // The metric with its comma is one field in both readers.
    ASSERT_EQ(RunCommand({"sqlite3", ":memory:", ".import --csv " + dir.file("windows.csv") + " t",
                          "SELECT DISTINCT metric FROM t ORDER BY metric;"},
                         &out),
              0);
    // The values come out without quotes, so the comma belongs to the data. Had it split the
    // field, the later columns would have shifted and the metric would read LAeq. ORDER BY fixes
    // the order of the two lines.
    EXPECT_EQ(out, "LAeq,15min\nLAeq,60min\n");
}

TEST(CliDeviceTexts, ControlBytesFromTheDeviceAreEscaped) {
    testsupport::ScopedSettingsDir settings;
    testsupport::ChildProcess sim;
    int port = 0;
    // An old firmware whose version would clear the screen and ring the bell.
    ASSERT_TRUE(testsupport::StartDevSim(sim, port, {"--firmware", "1.00-\x1b[2J" + std::string(90, 'y') + "\x07\r"}))
        << sim.output();
    TempDir dir;
    const std::string device = "127.0.0.1:" + std::to_string(port);
    // All four commands reach the version check and must refuse with the same text, so escaping
    // has to hold whichever command reports it. The file names for record and spl are valid, or
    // they would end with 2 before asking the device.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"probe", "--device", device},
             {"poll", "--device", device, "--seconds", "1"},
             {"record", "--device", device, "-o", dir.file("x.leq")},
             {"spl", "--device", device, "-o", dir.file("x.png"), "--seconds", "1"}}) {
        std::string out;
        EXPECT_EQ(Cli(args, &out), 1) << args[0] << "\n" << out;
        // The escape byte must appear as the four characters \x1B, with the rest of the sequence
        // left as plain text. Only three y are expected because a long version is cut, as
        // LongDeviceTextsAreCutInErrorLines shows.
        EXPECT_NE(out.find("runs firmware 1.00-\\x1B[2Jyyy"), std::string::npos) << args[0] << "\n" << out;
        // The bell and the CR stand behind 90 y, where the cut may remove them; whether cut or
        // escaped, no raw control byte may get through.
        EXPECT_TRUE(TerminalSafe(out)) << args[0] << "\n" << out;
    }
}

// Every command's failures, each told in exactly one line on stderr: no note of
// Qt's (the runtime folder is left unset), no message of the core before the
// command's own.
TEST_F(CliCommandTable, EveryFailureIsOneLine) {
    testsupport::ChildProcess sim;
    int oldPort = 0;
    // Firmware 1.00 answers but is refused, which gives the "not supported anymore" rows. Together
    // with none, where nothing answers, it covers both ways a device can fail.
    ASSERT_TRUE(testsupport::StartDevSim(sim, oldPort, {"--firmware", "1.00"})) << sim.output();
    const std::string old = "127.0.0.1:" + std::to_string(oldPort);
    const std::string none = "127.0.0.1:" + std::to_string(testsupport::FreeUdpPort());
    const std::string port = std::to_string(testsupport::FreeUdpPort());
    // A file of no bytes can be opened and read, so it has to fail on its length and not with
    // "cannot read".
    WriteFile(dir.file("empty.leq"), {});
    const std::string missing = dir.file("missing.leq"), png = dir.file("x.png");
    // The calibrate row with 940 uses the address where nothing answers, yet expects 2: the level
    // is checked before the device is asked. Contact first would give 1 and "no device answers".
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* needle;
    } cases[] = {
        {{"probe", "--device", none}, 1, "no device answers"},
        {{"probe", "--device", "localhost"}, 2, "invalid device address"},
        {{"poll", "--device", old, "--seconds", "1"}, 1, "not supported anymore"},
        {{"poll", "--device", none, "--seconds", "1"}, 1, "no device answers"},
        {{"record", "--device", old, "-o", dir.file("r.leq")}, 1, "not supported anymore"},
        {{"record", "--device", none, "-o", dir.file("r.leq")}, 1, "no device answers"},
        {{"record", "--device", none}, 2, "-o FILE.leq is required"},
        {{"spl", "--device", old, "-o", png, "--seconds", "1"}, 1, "not supported anymore"},
        {{"spl", "--device", none, "-o", png, "--seconds", "1"}, 1, "no reading from"},
        {{"spl", "--device", none, "-o", png, "--size", "1"}, 2, "--size"},
        {{"calibrate", "--device", old, "--level", "94"}, 1, "not supported anymore"},
        {{"calibrate", "--device", none, "--level", "940"}, 2, "--level: 940 is too large"},
        {{"info", missing}, 1, "cannot read"},
        {{"info", dir.file("empty.leq")}, 1, "too short"},
        {{"info"}, 2, "expected one log file"},
        {{"export", missing, "-o", dir.file("x.txt")}, 1, "cannot read"},
        {{"export", log, "-o", dir.file("x.txt"), "--bogus"}, 2, "unknown option --bogus"},
        {{"export", log, "--csv", "-o", dir.file("no/x.csv")}, 1, "cannot create"},
        {{"plot", log, "-o", dir.file("no/x.png")}, 1, "cannot create"},
        {{"plot", log, "-o", dir.file("x.tiff")}, 2, ".png, .jpg"},
        {{"report", log, "-o", dir.file("no/x.pdf")}, 1, "cannot create"},
        {{"report", log, "-o", dir.file("x.pdf"), "--paper"}, 2, "needs a value"},
        {{"mail", "--server", "127.0.0.1", "--port", port, "--tls", "none", "--test"}, 1,
         "Failed to connect to the SMTP server!"},
        {{"mail", "--server", "127.0.0.1", "--password", "x"}, 2, "not taken on the command line"},
        {{"profiles", "extra"}, 2, "unexpected argument 'extra'"},
        {{"compliance", missing, "--profile", "who-2022"}, 1, "cannot read"},
        {{"compliance", log, "--profile", "nowhere"}, 2, "unknown profile"},
        {{"nonsense"}, 2, "unknown command 'nonsense'"},
    };
    for (const Case& c : cases) {
        // The order of the redirections counts: 2>&1 first points stderr at the captured output,
        // then stdout alone goes to /dev/null. The other way round both would be thrown away and
        // err would stay empty. The program is $0 and the row's arguments are "$@", each passed on
        // whole.
        std::vector<std::string> argv = {"/bin/sh", "-c", "unset XDG_RUNTIME_DIR; \"$0\" \"$@\" 2>&1 >/dev/null",
                                         testsupport::CliPath()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string err;
        EXPECT_EQ(RunCommand(argv, &err, std::chrono::seconds(60)), c.status) << c.args[0] << " " << c.needle << "\n"
                                                                             << err;
        EXPECT_EQ(LineCount(err), 1) << c.args[0] << " " << c.needle << "\n" << err;
        // With the line count of 1, this shows that the single line is the program's own message
        // and not one from a library that happened to stand alone.
        EXPECT_EQ(err.rfind("kalvora-cli", 0), 0u) << err;
        EXPECT_NE(err.find(c.needle), std::string::npos) << err;
    }
}

}  // namespace

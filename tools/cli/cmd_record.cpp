/*
 * Records a log from a device without a window and can serve and publish it live. ReadPlan and its
 * two helpers turn the options into a RecordPlan before a session exists; ApplyPlan puts the plan
 * onto the session's settings, and StartRecording opens the device and the log. RunHeadless then
 * drives the session and reports through callbacks, which feed the live view, wake the MQTT
 * publisher and print progress. FinishRecording stops the log and gives the exit status. The
 * helpers that return an optional int use an empty one for "go on" and a number for "exit with
 * this".
 */
#include "base/TextFormat.h"
#include "log/Guidelines.h"
#include "log/LeqFormat.h"
#include "remote/LiveServer.h"
#include "remote/MqttPublisher.h"
#include "remote/RemoteToken.h"
#include "session/HeadlessRun.h"
#include "tools/cli/CliLoop.h"
#include "tools/cli/Commands.h"
#include "tools/cli/DeviceOptions.h"
#include "tools/cli/ProfileOptions.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace {

const char kUsage[] =
    "Usage: kalvora-cli record --device ADDRESS[:PORT] -o FILE.leq [OPTIONS]\n"
    "\n"
    "Records a log as the desktop program does, without a window: the same reading\n"
    "cycle, statistics and logging control. One progress line is printed per log\n"
    "record. Ctrl+C, SIGTERM or the end of --seconds stops the log and completes the\n"
    "file. An existing file is never overwritten: \"(1)\", \"(2)\", ... is added.\n"
    "Settings come from the settings store; the options below apply to this run only.\n"
    "\n"
    "  --device ADDRESS[:PORT]   dotted IPv4 address of the device (PORT: the stored agent port)\n"
    "  --community TEXT          SNMP community (default: the stored one)\n"
    "  -o, --output FILE         the log file (not a folder)\n"
    "  --seconds N               how long to record, at least one log interval\n"
    "                            (default 0 = until interrupted)\n"
    "  --rate MS                 reading rate, 125 to 5000 ms (default: stored, 250)\n"
    "  --weighting A|C|Z         frequency weighting written to the device\n"
    "  --slow                    log the slow time weighting (default fast)\n"
    "  --slave                   slave mode: take the weighting from the device and\n"
    "                            leave its measurements alone\n"
    "  --guideline generic|british|swedish\n"
    "                            guideline of the log (default: the stored one)\n"
    "  --event TEXT, --place TEXT  event and place of the log\n"
    "  --leq-correction DB       Leq correction (-100 to 100)\n"
    "  --level-correction DB     L/Lmax correction (-100 to 100)\n"
    "  --restart-period SECONDS  finish the log and begin the next numbered file after\n"
    "                            this time (default: stored, 86400)\n"
    "  --profile ID              evaluate the log live against a regulation profile\n"
    "                            (see 'kalvora-cli profiles'); shown in the progress lines\n"
    "  --class C                 the profile's class (default: its first)\n"
    "  --serve [ADDRESS:]PORT    serve the live view (page, JSON, metrics, WebSocket) on\n"
    "                            PORT of ADDRESS (default 127.0.0.1; PORT 0: any free port)\n"
    "  --token-file FILE         the access token of the live view, read from FILE (made,\n"
    "                            readable by its owner only, when missing); needed on an\n"
    "                            address other than loopback unless the stored token is used\n"
    "  --stored-token            use the token kept in the settings (Setup > Remote View)\n"
    "  --tls-cert FILE, --tls-key FILE\n"
    "                            serve HTTPS with this PEM certificate (chain) and key\n"
    "  --logger-name NAME        the name the live view, its metrics and the MQTT messages\n"
    "                            carry (default: the device's name)\n"
    "  --mqtt HOST[:PORT]        publish readings, records, state and alarms to an MQTT\n"
    "                            broker (PORT default 1883, 8883 with TLS)\n"
    "  --mqtt-topic PREFIX       the topics' prefix (default kalvora/LOGGER-NAME)\n"
    "  --mqtt-user NAME          the user name at the broker\n"
    "  --mqtt-password-file FILE its password: the first line of FILE, readable by its\n"
    "                            owner only\n"
    "  --mqtt-tls-ca FILE        TLS, verifying the broker against this CA certificate\n"
    "  --mqtt-tls-cert FILE, --mqtt-tls-key FILE\n"
    "                            a client certificate and its key (with --mqtt-tls-ca)\n"
    "  --mqtt-client-id ID       the client id (default kalvora-LOGGER-NAME)\n"
    "  --quiet                   no progress lines\n";

// What the options ask of this run.
struct RecordPlan {
    // Holds both the address, which goes into the settings, and the link, which goes into the
    // session's options.
    DeviceTarget target;
    // Handed over as a whole to ApplyLogOverrides; values left empty here were not given on the
    // command line.
    LogOverrides log;
    // 0 means record until interrupted.
    double seconds = 0;
    // Empty means the stored rate stays in force.
    std::optional<std::uint32_t> rate;
    // -1 stands for not given, since 0 is already a real choice (A).
    int weighting = -1;
    bool slow = false, slave = false, quiet = false;
    // Filled only when --serve was given and its checks passed, so its presence alone decides
    // whether RunRecord builds a server. The mqtt member works the same way for the publisher.
    std::optional<remote::ServerOptions> serve;
    std::optional<remote::MqttOptions> mqtt;
    std::string loggerName;
};

// The position in the table is the weighting index: the command's choices 0, 2 and 6 give "A", "C"
// and "Z". An index outside 0 to 8 gives "?" and does not read past the table.
const char* WeightingLetters(int index) {
    static const char* const kLetters[9] = {"A", "B", "C", "D", "U", "AU", "Z", "M", "E"};
    return index >= 0 && index < 9 ? kLetters[index] : "?";
}

// Callers use code 2 for bad options, 1 for failures while running, and 0 for notes whose result
// they drop before going on.
int Fail(const std::string& reason, int code = 1) { return CommandMessage("record", reason, code); }

// --serve [ADDRESS:]PORT and its token; nullopt when they hold.
std::optional<int> ReadServePlan(CliInvocation& args, RecordPlan& plan) {
    // Read before the early return, because publishing over MQTT uses the name even when nothing
    // is served.
    plan.loggerName = args.Text("logger-name").value_or("");
    const auto serve = args.Text("serve");
    if (!serve) {
        // Options that would have no effect are refused, so that nobody believes a token or
        // certificate is in use when nothing is served.
        if (args.Has("token-file") || args.Has("stored-token") || args.Has("tls-cert") || args.Has("tls-key"))
            return Fail("--token-file, --stored-token, --tls-cert and --tls-key need --serve", 2);
        if (args.Has("logger-name") && !args.Has("mqtt"))
            return Fail("--logger-name needs --serve or --mqtt", 2);
        return std::nullopt;
    }
    remote::ServerOptions o;
    std::string portText = *serve;
    // The last colon separates the port, since an IPv6 address has colons of its own: "[::1]:8080"
    // gives "[::1]" and "8080". Without a colon the whole text is the port and the address keeps
    // its default.
    if (const std::size_t colon = serve->rfind(':'); colon != std::string::npos) {
        o.address = serve->substr(0, colon);
        // Takes the brackets off, so "[::1]" becomes "::1". The size check leaves a bare "[]" as
        // it is.
        if (o.address.size() > 2 && o.address.front() == '[' && o.address.back() == ']')
            o.address = o.address.substr(1, o.address.size() - 2);
        portText = serve->substr(colon + 1);
    }
    double port = 0;
    std::string error;
    // For ":8080" the address is empty and the number is not parsed at all, so error stays empty
    // and the general hint is shown. A bad number brings its own text. Port 0 is allowed and asks
    // for any free port.
    if (o.address.empty() || !ParseNumberOption("serve", portText, 0, 65535, true, port, error))
        return Fail(error.empty() ? "--serve needs [ADDRESS:]PORT, e.g. 8080 or 192.168.1.20:8080" : error, 2);
    o.port = static_cast<std::uint16_t>(port);
    o.certificateFile = args.Text("tls-cert").value_or("");
    o.keyFile = args.Text("tls-key").value_or("");
    // True when exactly one of the two was given.
    if (o.certificateFile.empty() != o.keyFile.empty())
        return Fail("--tls-cert and --tls-key go together", 2);
    if (args.Has("token-file") && args.Has("stored-token"))
        return Fail("--token-file and --stored-token cannot be used together", 2);
    // The token is fetched after the option checks because the file may be created by this step,
    // and a mistyped command should not leave one behind. Failures here give status 1, as the
    // options themselves were in order.
    if (const auto file = args.Text("token-file")) {
        if (!remote::TokenFromFile(*file, o.token, error))
            return Fail(error);
    } else if (args.Has("stored-token")) {
        if (!remote::StoredToken(o.token, error))
            return Fail("the stored token cannot be had: " + error);
    } else if (!remote::IsLoopbackAddress(o.address)) {
        // Reached when no token source was named, which is accepted for a loopback address only.
        return Fail("serving on " + o.address + " needs an access token: give --token-file FILE or --stored-token", 2);
    }
    // Moved into the plan as the last step, so plan.serve is not left half filled when a check
    // fails.
    plan.serve = std::move(o);
    return std::nullopt;
}

// --mqtt HOST[:PORT] and its companions; nullopt when they hold.
std::optional<int> ReadMqttPlan(CliInvocation& args, RecordPlan& plan) {
    const auto broker = args.Text("mqtt");
    if (!broker) {
        // The loop stops at the first stray option, and the message names that one.
        for (const char* o : {"mqtt-topic", "mqtt-user", "mqtt-password-file", "mqtt-tls-ca", "mqtt-tls-cert",
                              "mqtt-tls-key", "mqtt-client-id"})
            if (args.Has(o))
                return Fail(std::string("--") + o + " needs --mqtt", 2);
        return std::nullopt;
    }
    remote::MqttOptions o;
    std::string error;
    if (!remote::ParseBrokerAddress(*broker, o.host, o.port, error))
        return Fail(error, 2);
    o.prefix = args.Text("mqtt-topic").value_or("");
    // An explicit prefix is checked even when it is empty. Without the option the prefix stays
    // empty, and RunRecord asks the publisher for the one in use.
    if (args.Has("mqtt-topic"))
        if (const std::string why = remote::CheckTopicPrefix(o.prefix); !why.empty())
            return Fail("--mqtt-topic: " + why, 2);
    o.user = args.Text("mqtt-user").value_or("");
    if (args.Has("mqtt-password-file") && o.user.empty())
        return Fail("--mqtt-password-file needs --mqtt-user", 2);
    o.caFile = args.Text("mqtt-tls-ca").value_or("");
    o.certFile = args.Text("mqtt-tls-cert").value_or("");
    o.keyFile = args.Text("mqtt-tls-key").value_or("");
    if (o.certFile.empty() != o.keyFile.empty())
        return Fail("--mqtt-tls-cert and --mqtt-tls-key go together", 2);
    // The check above ties certificate and key together, so testing the certificate here covers
    // the key as well.
    if (!o.certFile.empty() && o.caFile.empty())
        return Fail("--mqtt-tls-cert needs --mqtt-tls-ca", 2);
    o.clientId = args.Text("mqtt-client-id").value_or("");
    // The secret is read last, so mistakes in the options are reported before the file is touched.
    if (const auto file = args.Text("mqtt-password-file"))
        if (!remote::SecretFromFile(*file, o.password, error))
            return Fail(error);
    plan.mqtt = std::move(o);
    return std::nullopt;
}

// The usage errors the options alone show; nullopt when the plan holds.
std::optional<int> ReadPlan(CliInvocation& args, RecordPlan& plan) {
    std::string error;
    if (!ParseDeviceAndOutput(args, "FILE.leq", plan.target, plan.log.output, error))
        return Fail(error, 2);
    const std::string& output = plan.log.output;
    if (output.size() > CMeasuringSession::kMaxLogFileName)
        return Fail("the file name is too long (256 characters at most)", 2);
    plan.seconds = args.Number("seconds").value_or(0);
    if (const auto rate = args.Number("rate"))
        plan.rate = static_cast<std::uint32_t>(*rate);
    plan.log.leqCorrection = args.Number("leq-correction");
    plan.log.levelCorrection = args.Number("level-correction");
    if (const auto restart = args.Number("restart-period"))
        plan.log.restartPeriod = static_cast<std::uint32_t>(*restart);
    // Only an existing folder is refused. When stat fails, usually because the file does not exist
    // yet, the run goes on.
    if (struct stat st {}; ::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return Fail("the output " + output + " is a folder; give a log file name", 2);
    plan.weighting = args.Choice("weighting").value_or(-1);
    plan.slave = args.Has("slave");
    // The comparison is with 0 and not a test for non-zero, because weighting A has the value 0.
    if (plan.weighting >= 0 && plan.slave)
        return Fail("--weighting cannot be used with --slave (the device's weighting is used)", 2);
    if (const auto guideline = args.Choice("guideline"))
        plan.log.guideline = static_cast<std::uint32_t>(*guideline);
    plan.log.event = args.Text("event");
    plan.log.place = args.Text("place");
    plan.log.profile = args.Text("profile").value_or("");
    plan.log.profileClass = args.Text("class").value_or("");
    if (args.Text("class") && plan.log.profile.empty())
        return Fail("--class needs --profile", 2);
    if (!plan.log.profile.empty()) {
        // The ids in any case, as every choice.
        const compliance::Profile* p = nullptr;
        const compliance::ProfileClass* c = nullptr;
        if (!FindProfileOption(plan.log.profile, plan.log.profileClass, p, c, error))
            return Fail(error, 2);
        // The profile's own ids replace what the user typed, and a class that was not given gets
        // the one that was found. ApplyLogOverrides therefore receives exact ids.
        plan.log.profile = p->id;
        plan.log.profileClass = c->id;
    }
    plan.slow = args.Has("slow");
    plan.quiet = args.Has("quiet");
    // MQTT comes first because ReadServePlan may create a token file; this way a mistake in the
    // MQTT options ends the run before that happens.
    if (const auto usage = ReadMqttPlan(args, plan))
        return usage;
    return ReadServePlan(args, plan);
}

// The plan onto the session's settings, for this run only (the session saves none).
std::optional<int> ApplyPlan(CMeasuringSession& session, const RecordPlan& plan, CliInvocation& args) {
    if (!session.ApplyLogOverrides(plan.log))
        return Fail("unknown profile or class: " + plan.log.profile + " " + plan.log.profileClass, 2);
    MainSettings& s = session.Settings();
    SettingsRecord& r = s.record;
    // This check has to wait for the session, since the log interval is a stored setting. With an
    // interval of 60 s, --seconds 30 is refused and 60 passes; 0 sets no end and skips the check.
    if (plan.seconds > 0 && plan.seconds < r.logInterval)
        return Fail("--seconds " + *args.Text("seconds") + " is shorter than one log interval (" +
                        std::to_string(static_cast<long long>(r.logInterval)) + " s); no record could be written",
                    2);
    r.deviceAddress = TextToAddress(plan.target.address);
    // Settings without a matching option keep their stored values for this run.
    if (plan.rate)
        r.readingRate = *plan.rate;
    if (plan.weighting >= 0)
        s.weightingIndex = plan.weighting;
    if (plan.slow)
        r.fastTimeWeighting = false;
    r.scheduleArmed = false;  // this run starts its log itself
    // Status 0 with the result dropped makes this a note; the recording still starts.
    if (session.CalibrationSkipped())
        Fail("note: the calibration around the log is skipped without a window", 0);
    // Called with false too, so a stored slave mode does not carry over into a run without
    // --slave.
    session.SetSlaveMode(plan.slave);
    return std::nullopt;
}

// Reading and the log; nullopt when the log runs.
std::optional<int> StartRecording(CMeasuringSession& session, const RecordPlan& plan) {
    session.Device().SetCancel(StopRequested);  // Ctrl+C ends the reads at opening
    // A start that fails is told in one line of this command's.
    HoldCoreMessages();
    // Every way out from here on has to end the hold on messages, or later ones would stay held
    // back.
    if (!session.StartReading()) {
        EndHoldingCoreMessages(false);
        return Fail(DescribeOpenFailure(session.Device(), plan.target));
    }
    if (!session.BeginLog()) {
        const SettingsRecord& r = session.Settings().record;
        // strnlen stops at the end of the array, so a name that fills the field without a final
        // zero is still read correctly. The name is copied before reading is stopped.
        const std::string file(r.workingLogFileName, strnlen(r.workingLogFileName, sizeof r.workingLogFileName));
        session.StopReading();
        // Ending the hold returns the messages collected so far. They are used only when the log
        // has no error text of its own, which is preferred because it can be shown with the file
        // name.
        const std::string told = EndHoldingCoreMessages(false);
        if (!session.Log().getError().empty())
            return Fail(file + ": " + session.Log().getError());
        return Fail("the log did not start" + (told.empty() ? std::string() : ": " + told));
    }
    EndHoldingCoreMessages(true);
    // Handling one event may queue another, so the loop runs until the queue is empty and the
    // start is dealt with before it is announced.
    while (session.Events().Size())
        session.DispatchEvents();
    // The path is taken from the log and not from the option, as a number may have been added to
    // avoid an existing file.
    const std::string& file = session.Log().path;
    const std::string& name = session.Cycle().DeviceName();
    std::printf("Recording %s from %s (%s) every %u ms\n", file.c_str(), plan.target.address.c_str(),
                name.empty() ? "unnamed" : text::TerminalText(name).c_str(), session.Settings().record.readingRate);
    std::printf("Log file: %s\n", file.c_str());
    std::fflush(stdout);
    return std::nullopt;
}

// Elapsed time and Leq come from the record, while the level, the remaining allowance and the
// compliance text are the live values at the time of printing.
void PrintRecord(CMeasuringSession& session, const LogRecord& rec, std::size_t number) {
    const LiveValues live = session.Live();
    const MainSettings& s = session.Settings();
    char label[16];
    // Puts together names such as "LAF" for A with fast weighting, or "LCS" for C with slow.
    std::snprintf(label, sizeof label, "L%s%c", WeightingLetters(s.weightingIndex),
                  s.record.fastTimeWeighting ? 'F' : 'S');
    char left[96];
    // The order of the tests matters: the remaining values mean something only while the
    // calculation runs, and the number only when it is defined.
    if (!live.remaining.running)
        std::snprintf(left, sizeof left, "--");
    else if (!live.remaining.remainingDefined)
        std::snprintf(left, sizeof left, "target exceeded");
    else
        std::snprintf(left, sizeof left, "%.1f dB for %s", live.remaining.remainingLeq,
                      live.remaining.remainingText.c_str());
    const std::string compliance = live.compliance.empty() ? "" : "  " + live.compliance;
    std::printf("record %zu  elapsed %us (%s)  %s %.1f dB  Leq %.1f dB  What's Left %s%s\n", number, rec.elapsed,
                CLiveStatistics::FormatElapsed(rec.elapsed).c_str(), label, live.readings.level, rec.sessionLeq, left,
                compliance.c_str());
    std::fflush(stdout);
}

// Stale values are never passed off as live: a line says when the readings stop and return.
// A poll can wait out a short outage, so a long gap is also told when it ends.
class ReadingWatch {
public:
    // Must be built after reading has started: the count and the time taken here are the baseline
    // for the first gap. The limit is worked out once from the reading rate and stays fixed.
    ReadingWatch(CMeasuringSession& session, bool quiet)
        : m_session(session),
          m_quiet(quiet),
          m_seen(session.ReadingsProcessed()),
          m_staleAfter(StaleAfterMs(session.Settings().record.readingRate)) {}

    // Finds gaps by comparing the session's reading count with the last one seen, so it has to be
    // called regularly. A changed count ends a gap, and an unchanged one past the limit begins a
    // silence.
    void Check() {
        m_implausible.Check("record", m_session.Device());
        const auto now = clock::now();
        if (m_session.ReadingsProcessed() != m_seen) {
            const auto gap = std::chrono::duration_cast<std::chrono::seconds>(now - m_lastReading);
            // m_silent covers an outage that was already announced. The second test covers a gap
            // that passed inside one long call: with a limit of 10 s, a poll that blocks for 12 s
            // gets a "resumed" line although no "stopped" line came before it.
            if ((m_silent || now - m_lastReading >= m_staleAfter) && !m_quiet)
                Say("Readings resumed after " + std::to_string(static_cast<long long>(gap.count())) +
                    " s without a reading");
            // Kept up to date under --quiet as well, which suppresses only the printing.
            m_seen = m_session.ReadingsProcessed();
            m_lastReading = now;
            m_silent = false;
        } else if (!m_silent && now - m_lastReading >= m_staleAfter) {
            // Set once per outage, so the line is not repeated on each check while the silence
            // lasts.
            m_silent = true;
            if (!m_quiet)
                Say("Readings stopped: no reading for " +
                    std::to_string(static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::seconds>(m_staleAfter).count())) +
                    " s");
        }
    }

private:
    using clock = std::chrono::steady_clock;
    static void Say(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    CMeasuringSession& m_session;
    bool m_quiet;
    std::uint64_t m_seen;
    std::chrono::milliseconds m_staleAfter;
    // Starts at construction, so a first reading that fails to come is noticed like any later gap.
    clock::time_point m_lastReading = clock::now();
    bool m_silent = false;
    ImplausibleReport m_implausible;
};

// A line when the broker becomes unreachable and when it answers again.
class MqttWatch {
public:
    void Check(const remote::MqttStatus& s, bool quiet) {
        // Not connected but without a problem is a state in between, such as a first attempt still
        // under way, and does not count as down.
        const bool down = !s.connected && !s.problem.empty();
        // Prints on a change of state. The second condition is for the very first connection,
        // where m_down is false already and no change would be seen.
        if ((down != m_down || (s.connected && !m_connectedOnce)) && !quiet) {
            if (down)
                std::printf("MQTT: %s; %llu records wait\n", s.problem.c_str(),
                            static_cast<unsigned long long>(s.waiting));
            else if (s.connected)
                std::printf("MQTT: connected to the broker (MQTT %s)\n", s.protocol == 5 ? "5" : "3.1.1");
            std::fflush(stdout);
        }
        // The state in between leaves m_down alone. After an outage, a quiet new attempt therefore
        // does not hide the change, and the connection that follows is still announced.
        if (down || s.connected)
            m_down = down;
        m_connectedOnce = m_connectedOnce || s.connected;
    }

private:
    bool m_down = false, m_connectedOnce = false;
};

// Says how the log ended.
int TellOutcome(CMeasuringSession& session, std::size_t recordsInEarlierFiles, bool wasLogging) {
    const CLogFrameCore& log = session.Log();
    const std::string& file = log.path;
    const std::size_t records = log.RecordCount();
    if (log.LastFinishFailed()) {
        // Reported as a failure: the file holds fewer records than were measured.
        std::printf("Log incomplete: %s, %zu of %zu records on disk\n", file.c_str(), log.FileRecordCount(), records);
        std::fflush(stdout);
        return 1;
    }
    // Earlier files count too. If a restart has just begun an empty file after one with 24
    // records, the sum is 24 and the run is not told as empty.
    if (records + recordsInEarlierFiles == 0)
        return Fail(file + ": no data recorded");  // the file stays, as the desktop program leaves it
    if (const std::uint64_t refused = session.Device().ImplausibleReadings())
        std::printf("Log complete: %s, %zu records, %llu implausible readings skipped\n", file.c_str(), records,
                    static_cast<unsigned long long>(refused));
    else
        std::printf("Log complete: %s, %zu records\n", file.c_str(), records);
    std::fflush(stdout);
    // The last file is complete, but logging had ended before anyone stopped it, so the status is
    // still 1.
    if (!wasLogging)
        return Fail("the log stopped: the next file could not be started");
    return 0;
}

// Stops the log, says how it ended, and lets the end-of-log e-mail go out, however it ended.
int FinishRecording(CMeasuringSession& session, std::size_t recordsInEarlierFiles) {
    // Must be read before StopLog, since afterwards the session no longer shows whether the log
    // had run to the end.
    const bool wasLogging = session.IsLogging();
    if (wasLogging) {
        session.StopLog();
        // Lets the events of the stop be handled before the outcome is read from the log.
        session.DispatchEvents();
    }
    session.StopReading();
    const int code = TellOutcome(session, recordsInEarlierFiles, wasLogging);
    // Waiting comes after the outcome is printed, so the user sees the result at once. A mail that
    // does not go out in time gives a note and leaves the exit status as it is.
    if (!session.AwaitEndOfLogNotification(CMeasuringSession::kEndOfLogMailWait))
        Fail("the end-of-log e-mail did not go out within 15 s; ending without it", 0);
    return code;
}

int RunRecord(CliInvocation& args) {
    RecordPlan plan;
    if (const auto usage = ReadPlan(args, plan))
        return *usage;
    // Installed before the device is opened, so that Ctrl+C during opening is caught by the cancel
    // check that StartRecording sets.
    InstallStopSignals();

    CMeasuringSession::Options options;
    options.link = plan.target.link;
    options.saveSettings = false;  // options apply to this run only
    options.liveReadings = true;   // the level in the progress lines
    CMeasuringSession session(options);
    CHeadlessTimer timer;
    session.SetTimer(&timer);
    if (const auto usage = ApplyPlan(session, plan, args))
        return *usage;
    // The live view: the reading path copies into the feed, the server reads it on its own thread.
    remote::CLiveFeed feed(session, plan.loggerName);
    std::optional<remote::CLiveServer> server;
    // The publisher works from the same feed as the server, so either of them needs the readings
    // copied. Without both the callback is left out.
    if (plan.serve || plan.mqtt)
        session.SetOnReading([&feed](const DeviceReading&) { feed.OnReading(); });
    if (plan.serve) {
        // The server starts before the device and the log, so a failure here leaves no log file
        // behind.
        server.emplace(feed, *plan.serve);
        std::string error;
        if (!server->Start(error))
            return Fail(error);
        // Only a placeholder is printed, which keeps the token itself off the screen and out of
        // captured output.
        std::printf("Live view: %s%s\n", server->Url().c_str(),
                    plan.serve->token.empty() ? "" : " (open it with ?token=THE-TOKEN once)");
        std::fflush(stdout);
    }
    if (const auto failure = StartRecording(session, plan))
        return *failure;
    // The first file is reported by hand, since run.onLogFile is set up further down and serves
    // the files that follow.
    feed.OnLogFile(session.Log().path);
    // Publishing: the owner only wakes the publisher's thread.
    std::optional<remote::CMqttPublisher> publisher;
    if (plan.mqtt) {
        // A copy, because it is moved into the publisher while plan.mqtt is still needed for the
        // message below.
        remote::MqttOptions o = *plan.mqtt;
        // The name is taken from the feed, then from the device, then the fixed word. This has to
        // come after StartRecording, which opens the device that supplies the second one.
        o.logger = feed.Snapshot(0).logger;
        if (o.logger.empty())
            o.logger = session.Cycle().DeviceName();
        if (o.logger.empty())
            o.logger = "logger";
        publisher.emplace(session, feed, std::move(o));
        std::string error;
        const std::string& path = session.Log().path;
        // The publisher gets the log's folder: "/data/a.leq" gives "/data", and a plain "a.leq"
        // gives ".".
        const std::size_t slash = path.find_last_of('/');
        if (!publisher->Start(slash == std::string::npos ? "." : path.substr(0, slash), error)) {
            // The log is already running at this point, so it is finished properly before the
            // error is returned.
            FinishRecording(session, 0);
            return Fail(error, 2);
        }
        publisher->OnLogFile(path);
        session.SetOnAlarm([&publisher](const compliance::ComplianceAlarm& a) { publisher->OnAlarm(a); });
        // A port of 0 means none was given, so the line shows the default: 1883, or 8883 when a CA
        // file asks for TLS.
        std::printf("Publishing to %s:%s under %s/\n", plan.mqtt->host.c_str(),
                    plan.mqtt->port ? std::to_string(plan.mqtt->port).c_str() : (plan.mqtt->caFile.empty() ? "1883" : "8883"),
                    publisher->Prefix().c_str());
        std::fflush(stdout);
    }
    MqttWatch mqttWatch;

    ReadingWatch watch(session, plan.quiet);
    HeadlessRun run;
    run.seconds = plan.seconds;
    run.stopRequested = StopRequested;
    run.restartReading = true;
    run.watch = [&] {
        watch.Check();
        if (publisher)
            mqttWatch.Check(publisher->Status(), plan.quiet);
    };
    run.onRecord = [&](const LogRecord& record, std::size_t number) {
        // The feed takes the record before the publisher is woken, because the publisher works
        // from the feed.
        feed.OnRecord(record, number);
        if (publisher)
            publisher->OnRecord();
        if (!plan.quiet)
            PrintRecord(session, record, number);
    };
    // Printed under --quiet as well, since the number added to a new file's name cannot be known
    // beforehand.
    run.onLogFile = [&](const std::string& path) {
        feed.OnLogFile(path);
        if (publisher)
            publisher->OnLogFile(path);
        std::printf("Log file: %s\n", path.c_str());
        std::fflush(stdout);
    };
    const HeadlessResult result = RunHeadless(session, timer, run);
    const int status = FinishRecording(session, result.recordsInEarlierFiles);
    // The alarm callback refers to the local publisher, so it is removed before that is stopped
    // and destroyed.
    session.SetOnAlarm({});
    if (publisher) {
        // Wakes the publisher once more for records that came with the end of the log. The status
        // is read after Stop, so the count of waiting records is the final one.
        publisher->OnRecord();
        publisher->Stop();
        const remote::MqttStatus m = publisher->Status();
        if (m.waiting > 0)
            std::printf("MQTT: %llu records not acknowledged by the broker; the next run publishes them\n",
                        static_cast<unsigned long long>(m.waiting));
        std::fflush(stdout);
    }
    // Stopped while the feed and the session it reads from still exist.
    if (server)
        server->Stop();
    // The callback holds a reference to the feed, which is destroyed before the session because it
    // was declared later.
    session.SetOnReading({});
    return status;
}

// The table's guidelines with a CLI word, in the order of their ids.
std::vector<CliChoice> GuidelineChoices() {
    std::vector<CliChoice> choices;
    // Guidelines without a word for the command line are left out and so cannot be chosen here.
    for (const guideline::Descriptor& d : guideline::All())
        if (d.cliWord)
            choices.push_back({d.cliWord, static_cast<int>(d.id)});
    std::sort(choices.begin(), choices.end(), [](const CliChoice& a, const CliChoice& b) { return a.value < b.value; });
    return choices;
}

}  // namespace

// The weighting numbers are positions in the table of WeightingLetters. The upper limit of
// --restart-period is the largest 32-bit unsigned value, so the cast in ReadPlan cannot overflow.
extern const CliCommand kRecordCommand = {
    "record",
    "record a log from a device without a window",
    kUsage,
    DeviceCommandOptions({CliText("output"), CliNumber("seconds", 0, 1e9), CliNumber("rate", 125, 5000),
                          CliChoices("weighting", {{"A", 0}, {"C", 2}, {"Z", 6}}),
                          CliChoices("guideline", GuidelineChoices()),
                          CliText("event"), CliText("place"), CliNumber("leq-correction", -100, 100),
                          CliNumber("level-correction", -100, 100), CliNumber("restart-period", 1, 4294967295.0),
                          CliText("profile"), CliText("class"), CliFlag("slow"), CliFlag("slave"), CliFlag("quiet"),
                          CliText("serve"), CliText("token-file"), CliFlag("stored-token"), CliText("logger-name"),
                          CliText("tls-cert"), CliText("tls-key"),
                          CliText("mqtt"), CliText("mqtt-topic"), CliText("mqtt-user"), CliText("mqtt-password-file"),
                          CliText("mqtt-tls-ca"), CliText("mqtt-tls-cert"), CliText("mqtt-tls-key"),
                          CliText("mqtt-client-id")}),
    RunRecord};

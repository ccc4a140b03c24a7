/*
 * Drives a simulator and the command-line recorder as child processes and turns the recorder's
 * text output back into record numbers, elapsed times and a file name. The port set when the
 * device starts goes into the recorder's command line, so the device has to come first. What was
 * printed is then the yardstick for the records loaded from the log file. A separate helper cuts
 * the process off from the machine's network and has to run before the children start.
 */
#include "tests/reliability/Recorder.h"

#include "tests/support/DevSim.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace reliability {

RecorderRun::RecorderRun() { std::filesystem::create_directories(dir.file("settings")); }

bool RecorderRun::StartDevice(const std::vector<std::string>& devsimArgs) {
    std::vector<std::string> args{"--scenario", "club"};
    args.insert(args.end(), devsimArgs.begin(), devsimArgs.end());
    return testsupport::StartDevSim(device, port, args);
}

bool RecorderRun::StartRecorder(const std::vector<std::string>& recordArgs, const std::vector<std::string>& wrapper,
                                const std::string& output) {
    return LaunchRecorder(recordArgs, wrapper, output) && recorder.WaitForLine("Log file: ", std::chrono::seconds(20));
}

bool RecorderRun::LaunchRecorder(const std::vector<std::string>& recordArgs, const std::vector<std::string>& wrapper,
                                 const std::string& output) {
    std::vector<std::string> argv = wrapper;
    // The port is read only now, so a caller can replace it once the device runs, for instance
    // with that of a proxy in between.
    argv.insert(argv.end(), {testsupport::BinDir() + "/kalvora-cli", "record", "--device",
                             "127.0.0.1:" + std::to_string(port), "-o", output.empty() ? dir.file("run.leq") : output});
    argv.insert(argv.end(), recordArgs.begin(), recordArgs.end());
    // Each run keeps its settings (and the files beside them) to itself.
    return recorder.Start(argv, {"KALVORA_SETTINGS_DIR=" + dir.file("settings")});
}

bool RecorderRun::WaitForRecord(std::size_t number, std::chrono::milliseconds timeout) {
    // The two spaces and the word after the number keep a wait for record 1 from ending at record
    // 10.
    return recorder.WaitForLine("record " + std::to_string(number) + "  elapsed", timeout);
}

std::vector<PrintedRecord> RecorderRun::Printed() const {
    // "record N  elapsed Es (...)"
    std::vector<PrintedRecord> out;
    std::istringstream in(recorder.output());
    std::string text;
    while (std::getline(in, text)) {
        unsigned long number = 0, elapsed = 0;
        int used = 0;
        // %n does not count towards the result and leaves `used` at 0 unless the "s" was matched:
        // "record 3  elapsed 30s (" gives 3 and 30, while a line cut off after "elapsed 3" is
        // dropped.
        if (std::sscanf(text.c_str(), "record %lu  elapsed %lus %n", &number, &elapsed, &used) == 2 && used > 0)
            out.push_back({number, static_cast<std::uint32_t>(elapsed)});
    }
    return out;
}

std::string RecorderRun::LogFile() const {
    const std::string& out = recorder.output();
    // A recorder that restarts its log names several files; the last one counts.
    const auto at = out.rfind("Log file: ");
    if (at == std::string::npos)
        return {};
    const auto end = out.find('\n', at);
    if (end == std::string::npos)
        return {};  // the line is not complete yet
    return out.substr(at + 10, end - at - 10);
}

std::string EnterOwnNetwork() {
    if (::geteuid() != 0 || !testsupport::HaveProgram("nft"))
        return "needs root and nft to drop packets in a network namespace of its own";
    // Children started later inherit the namespace; sockets that are already open stay in the old
    // one.
    if (::unshare(CLONE_NEWNET) != 0)
        return std::string("cannot make a network namespace here: ") + std::strerror(errno);
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return std::string("no socket in the new namespace: ") + std::strerror(errno);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    // A new namespace starts with its loopback down. The flags were read first so that the others
    // keep their values.
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP | IFF_RUNNING);
    ok = ok && ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    ::close(s);
    return ok ? std::string() : "cannot bring up the loopback of the new namespace";
}

std::string CompareWithPrinted(const std::vector<LogRecord>& records, const std::vector<PrintedRecord>& printed) {
    char buf[200];
    for (const PrintedRecord& p : printed) {
        // Numbers start at 1, so 0 is refused before the subtraction below could wrap round.
        if (p.number == 0 || p.number > records.size()) {
            std::snprintf(buf, sizeof buf, "record %zu was printed but the file holds %zu records", p.number,
                          records.size());
            return buf;
        }
        if (records[p.number - 1].elapsed != p.elapsed) {
            std::snprintf(buf, sizeof buf, "record %zu: printed elapsed %us, file %us", p.number, p.elapsed,
                          records[p.number - 1].elapsed);
            return buf;
        }
    }
    // Records beyond the printed ones are let through, but their times must rise too. A list of
    // none or one passes.
    for (std::size_t i = 1; i < records.size(); ++i)
        if (records[i].elapsed <= records[i - 1].elapsed) {
            std::snprintf(buf, sizeof buf, "record %zu is not later than the one before it", i + 1);
            return buf;
        }
    return {};
}

}  // namespace reliability

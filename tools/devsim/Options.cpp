/*
 * Turns the simulator's command line into an Options value and answers small questions about
 * addresses and outage windows. ParseOptions builds a table from option name to a setter bound to
 * one field, walks the arguments once and lets the setters check and store the values. The
 * loopback rule depends on the whole line, so it is applied at the end. The number parsers behind
 * the setters accept a string only when it is consumed to its end. A false result comes with a
 * message, but fields set before the failing argument keep their new values.
 */
#include "tools/devsim/Options.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

namespace devsim {

namespace {

// Accepts s only when strtod stops at the terminator, so "3dB" fails. The finite test turns away
// "inf", "nan" and overflow such as "1e999", which strtod returns as infinity. out may be
// overwritten even when the result is false, so callers parse into a local first.
bool ParseDouble(const std::string& s, double& out) {
    if (s.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

// Stores the number only when it lies in lo..hi, both included. On failure out keeps its old
// value, which lets the option setters pass the real field.
bool ParseLong(const std::string& s, long& out, long lo, long hi) {
    if (s.empty())
        return false;
    char* end = nullptr;
    // strtol reports overflow through errno but never clears it, so an error left by an earlier
    // call would reject a good number.
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || !end || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// inet_pton returns 1 only for a full dotted quad; host names and forms with fewer than four parts
// fail.
bool ParseIpv4(const std::string& s, in_addr& a) { return inet_pton(AF_INET, s.c_str(), &a) == 1; }

// The community goes into an agent configuration line, so it must stay one plain token.
bool SafeCommunity(const std::string& c) {
    // A leading '-' is refused because the same configuration line carries dash options, such as
    // the -V that main.cpp appends.
    if (c.empty() || c.size() > 64 || c[0] == '-')
        return false;
    // Leaves printable ASCII without space, quotes, backslash and '#', characters that could
    // split, quote or cut off the configuration line.
    for (unsigned char ch : c)
        if (ch <= ' ' || ch >= 0x7F || ch == '"' || ch == '\'' || ch == '\\' || ch == '#')
            return false;
    return true;
}

}  // namespace

// The defaults quoted here are plain text and repeat values set elsewhere, such as port 16161 in
// Options and serial number 40123 in DeviceConfig, so a changed default has to be edited in both
// places. The ready message near the end must likewise match the printf in main.
std::string UsageText() {
    return "Usage: kalvora-devsim [options]\n"
           "A simulated Tarnvik Model 40 sound level device: an SNMP v1 agent.\n"
           "\n"
           "Network:\n"
           "  --address A           IPv4 address to listen on (default 127.0.0.1; loopback only)\n"
           "  --allow-any-address   allow a non-loopback address\n"
           "  --port P              UDP port (default 16161)\n"
           "  --community TEXT      community for reads and writes (default \"quorden\");\n"
           "                        requests with another community get no answer\n"
           "  --outage START:DURATION\n"
           "                        do not answer during that window (seconds after start);\n"
           "                        may be repeated. SIGUSR1 toggles answering at any time.\n"
           "  --verbose             log requests and agent messages to stderr\n"
           "\n"
           "Levels:\n"
           "  --scenario quiet|club|calibrator   (default quiet)\n"
           "  --seed N              seed of the scenario (default 1)\n"
           "  --tone-level DB       calibrator level in dB SPL (default 94.0)\n"
           "  --level-file FILE     the calibrator level in dB SPL, read again whenever FILE\n"
           "                        changes (checked every 100 ms): turn it while it runs\n"
           "  --tone-frequency HZ   calibrator frequency (default 1000)\n"
           "  --mic-deviation DB    the microphone reads this much too high (default 0)\n"
           "\n"
           "Identity:\n"
           "  --firmware TEXT       firmware version (default \"2.05.1\")\n"
           "  --sysobjectid OID     sysObjectID (default .1.3.6.1.4.1.32473.1)\n"
           "  --serial N            serial number (default 40123)\n"
           "  --mic-model N         microphone model number (default 740)\n"
           "  --mic-serial TEXT     microphone serial number (default \"2404117\")\n"
           "  --name TEXT           sysName (default \"M40-40123\")\n"
           "  --location TEXT       sysLocation (default \"Demo venue\")\n"
           "  --temperature C       temperature in degrees Celsius (default 21)\n"
           "  --temp-units 0|1|2    temperature unit: 0 none, 1 Celsius, 2 Fahrenheit (default 1)\n"
           "\n"
           "  --help                show this text\n"
           "  --version             print the version\n"
           "\n"
           "When ready it prints \"kalvora-devsim: listening on udp:ADDRESS:PORT\".\n"
           "SIGTERM and SIGINT end it.\n";
}

// Text that is no IPv4 address counts as not loopback.
bool IsLoopbackAddress(const std::string& dotted) {
    in_addr a{};
    if (!ParseIpv4(dotted, a))
        return false;
    // s_addr is in network byte order; after ntohl the first octet is the top byte, so 0x7F000001
    // >> 24 gives 0x7F, which is 127.
    return (ntohl(a.s_addr) >> 24) == 127;
}

// Windows are half-open and may overlap: start 10 with duration 5 covers t = 10 up to, but not
// including, 15.
bool InOutage(const std::vector<Outage>& outages, double t) {
    for (const auto& o : outages)
        if (t >= o.start && t < o.start + o.duration)
            return true;
    return false;
}

// A repeated option overwrites the earlier value, except --outage, which adds a window. --help and
// --version do not stop the walk, so a mistake later on the line still gives an error.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
    DeviceConfig& dev = out.device;
    // This helper and the two after it return closures that refer to the caller's field, so a
    // closure must not outlive out or the locals port and units.
    auto text = [](std::string& field, std::size_t max) {
        return [&field, max](const std::string& v) {
            if (v.size() > max)
                return false;
            field = v;
            return true;
        };
    };
    auto number = [](long& field, long lo, long hi) {
        return [&field, lo, hi](const std::string& v) { return ParseLong(v, field, lo, hi); };
    };
    auto real = [](double& field, double lo, double hi) {
        return [&field, lo, hi](const std::string& v) {
            double d = 0;
            if (!ParseDouble(v, d) || d < lo || d > hi)
                return false;
            field = d;
            return true;
        };
    };
    // number() writes to a long while out.port is an int, so the value passes through a local and
    // is copied back after the loop. On an error return port and tempUnits stay as they were.
    long port = out.port, units = dev.tempUnits;

    // Built on each call because the setters are bound to this call's out. A setter returns false
    // to reject its value. The limit 2147483647 is the largest value an SNMP INTEGER can hold.
    const std::map<std::string, std::function<bool(const std::string&)>> valued = {
        {"--address", [&](const std::string& v) { in_addr a{}; out.address = v; return ParseIpv4(v, a); }},
        {"--port", number(port, 1, 65535)},
        {"--community", [&](const std::string& v) { out.community = v; return SafeCommunity(v); }},
        {"--scenario", [&](const std::string& v) {
             auto s = ParseScenario(v);
             if (s)
                 dev.model.scenario = *s;
             return s.has_value();
         }},
        {"--seed", [&](const std::string& v) {
             char* end = nullptr;
             errno = 0;
             const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
             // strtoull accepts a minus sign and wraps the result, turning "-1" into
             // 18446744073709551615, hence the test for a leading sign. Empty text needs its own
             // test because it would otherwise pass as 0.
             if (v.empty() || v[0] == '-' || errno || *end)
                 return false;
             dev.model.seed = n;
             return true;
         }},
        {"--tone-level", real(dev.model.toneLevel, 0.0, 182.0)},
        {"--level-file", [&](const std::string& v) { out.levelFile = v; return !v.empty(); }},
        {"--tone-frequency", real(dev.model.toneFrequency, 10.0, 20000.0)},
        {"--mic-deviation", real(dev.model.micDeviation, -30.0, 30.0)},
        {"--firmware", text(dev.firmwareVersion, SimDevice::kMaxText)},
        {"--sysobjectid", [&](const std::string& v) {
             auto oid = ParseOid(v);
             if (oid)
                 dev.sysObjectId = *oid;
             return oid.has_value();
         }},
        {"--serial", number(dev.serialNum, 0, 2147483647L)},
        {"--mic-model", number(dev.micModelNum, 0, 2147483647L)},
        {"--mic-serial", text(dev.micSerialNum, SimDevice::kMaxText)},
        {"--name", text(dev.sysName, SimDevice::kMaxText)},
        {"--location", text(dev.sysLocation, SimDevice::kMaxText)},
        {"--temperature", real(dev.temperatureC, -60.0, 100.0)},
        {"--temp-units", number(units, 0, 2)},
        {"--outage", [&](const std::string& v) {
             // "10:5" gives start 10 and duration 5; "10:5:1" fails because "5:1" is not a number
             // to its end. A zero duration is refused, as its half-open window would never match.
             const auto colon = v.find(':');
             Outage o;
             if (colon == std::string::npos || !ParseDouble(v.substr(0, colon), o.start) ||
                 !ParseDouble(v.substr(colon + 1), o.duration) || o.start < 0 || o.duration <= 0)
                 return false;
             out.outages.push_back(o);
             return true;
         }},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Splits "--name=a=b" at the first '=' into "--name" and "a=b". "--name=" gives an empty
        // value, which differs from no value: the next argument is not consumed. rfind from
        // position 0 is a prefix test.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (name == "--help" || name == "-h") {
            out.help = true;
            continue;
        }
        if (name == "--version") {
            out.version = true;
            continue;
        }
        if (name == "--allow-any-address" || name == "--verbose") {
            if (value) {
                error = "option " + name + " takes no value";
                return false;
            }
            (name == "--verbose" ? out.verbose : out.allowAnyAddress) = true;
            continue;
        }
        const auto it = valued.find(name);
        if (it == valued.end()) {
            error = "unknown option '" + args[i] + "' (see --help)";
            return false;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, so "--mic-deviation -3" works,
            // and "--name --verbose" makes "--verbose" the name.
            value = args[++i];
        }
        if (!it->second(*value)) {
            error = "invalid value '" + *value + "' for " + name;
            return false;
        }
    }
    out.port = static_cast<int>(port);
    dev.tempUnits = units;
    // Checked after the loop so that --allow-any-address counts wherever it stands on the line.
    // The wildcard address is not loopback and needs the flag too.
    if (!out.allowAnyAddress && !IsLoopbackAddress(out.address)) {
        error = "refusing to listen on non-loopback address " + out.address +
                " (use --allow-any-address)";
        return false;
    }
    return true;
}

}  // namespace devsim

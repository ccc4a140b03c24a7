// kalvora-devsim: a simulated Tarnvik Model 40, served by net-snmp's embedded agent.

#include "tools/devsim/Options.h"
#include "tools/devsim/SimDevice.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Prefixes the messages and is also the application name given to init_agent, init_snmp and
// snmp_shutdown.
const char* const kApp = "kalvora-devsim";

// Written by signal handlers and polled by RunLoop, hence volatile sig_atomic_t. g_toggles counts
// SIGUSR1, and only its parity matters: an odd count inverts the answering state.
volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_toggles = 0;

// Points at the device on main's stack while the agent runs and is null before and after. Handler
// gets only the object definition from its registration, so it finds the device here.
devsim::SimDevice* g_device = nullptr;
bool g_verbose = false;
// Zero point of both the model's time and the outage windows. The clock is steady, so setting the
// system time does not shift them.
std::chrono::steady_clock::time_point g_start;

void OnStop(int) { g_stop = 1; }
void OnToggle(int) { g_toggles = g_toggles + 1; }

// Each signal is blocked while its own handler runs, so one SIGUSR1 cannot interrupt the increment
// made for another. A signal that arrives during select makes it return early, and RunLoop then
// looks at g_stop again.
void InstallSignals() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = OnStop;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sa.sa_handler = OnToggle;
    sigaction(SIGUSR1, &sa, nullptr);
    // With SIGPIPE ignored, writing to a pipe whose reader has gone returns an error instead of
    // ending the process.
    sa.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &sa, nullptr);
}

double SecondsSinceStart() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
}

// net-snmp passes the message as serverarg. No newline is added, since library messages bring
// their own.
int LogCallback(int, int, void* serverarg, void*) {
    const auto* m = static_cast<const snmp_log_message*>(serverarg);
    if (g_verbose && m && m->msg)
        std::fprintf(stderr, "%s: %s", kApp, m->msg);
    return 0;
}

// Without a default case the compiler can warn when SetStatus gains a value; the last return
// covers anything outside the enum.
int ErrorFor(devsim::SetStatus s) {
    switch (s) {
    case devsim::SetStatus::Ok: return SNMP_ERR_NOERROR;
    case devsim::SetStatus::NotWritable: return SNMP_ERR_NOTWRITABLE;
    case devsim::SetStatus::WrongType: return SNMP_ERR_WRONGTYPE;
    case devsim::SetStatus::WrongLength: return SNMP_ERR_WRONGLENGTH;
    case devsim::SetStatus::WrongValue: return SNMP_ERR_WRONGVALUE;
    }
    return SNMP_ERR_GENERR;
}

// False means a type that no writable object uses, which Handler reports as a wrong type. An empty
// octet string is valid and leaves v.bytes untouched, so v must come in freshly constructed.
bool FromVarbind(const netsnmp_variable_list* vb, devsim::ObjectValue& v) {
    if (vb->type == ASN_INTEGER && vb->val.integer) {
        v.type = devsim::ValueType::Integer;
        v.integer = *vb->val.integer;
        return true;
    }
    if (vb->type == ASN_OCTET_STR) {
        v.type = devsim::ValueType::OctetString;
        if (vb->val.string && vb->val_len > 0)
            v.bytes.assign(reinterpret_cast<const char*>(vb->val.string), vb->val_len);
        return true;
    }
    return false;
}

// The library copies the data into the varbind, so pointers to locals are enough.
void ToVarbind(netsnmp_variable_list* vb, const devsim::ObjectValue& v) {
    switch (v.type) {
    case devsim::ValueType::Integer: {
        const long n = v.integer;
        snmp_set_var_typed_value(vb, ASN_INTEGER, &n, sizeof n);
        break;
    }
    case devsim::ValueType::OctetString:
        snmp_set_var_typed_value(vb, ASN_OCTET_STR, v.bytes.data(), v.bytes.size());
        break;
    case devsim::ValueType::ObjectId: {
        // oid is the library's own arc type and may be wider than 32 bits, so arcs are converted
        // one by one instead of being passed as raw memory. The size argument counts bytes, not
        // arcs.
        std::vector<oid> o(v.oid.begin(), v.oid.end());
        snmp_set_var_typed_value(vb, ASN_OBJECT_ID, o.data(), o.size() * sizeof(oid));
        break;
    }
    }
}

// One handler serves all objects, and my_reg_void tells which one is meant. The scalar helper in
// front turns GETNEXT into GET, so a walk arrives here as MODE_GET. net-snmp calls the handler
// once for each phase of a SET.
int Handler(netsnmp_mib_handler*, netsnmp_handler_registration* reg,
            netsnmp_agent_request_info* reqinfo, netsnmp_request_info* requests) {
    const auto* def = static_cast<const devsim::ObjectDef*>(reg->my_reg_void);
    if (!def || !g_device)
        return SNMP_ERR_GENERR;
    // Brings the model up to the present before any access, so a reading does not lag by a loop
    // turn and a reset takes effect at the time of the request.
    g_device->AdvanceTo(static_cast<std::int64_t>(SecondsSinceStart() * 1000.0));
    for (netsnmp_request_info* r = requests; r; r = r->next) {
        if (r->processed)
            continue;
        switch (reqinfo->mode) {
        case MODE_GET:
            if (g_verbose)
                std::fprintf(stderr, "%s: GET %s\n", kApp, def->name);
            ToVarbind(r->requestvb, g_device->Get(def->id));
            break;
        // This phase only judges the value. An error set here ends the request before the commit
        // phase, so one bad binding leaves the device unchanged.
        case MODE_SET_RESERVE1: {
            devsim::ObjectValue v;
            const devsim::SetStatus s = FromVarbind(r->requestvb, v)
                                            ? g_device->CheckSet(def->id, v)
                                            : devsim::SetStatus::WrongType;
            if (g_verbose)
                std::fprintf(stderr, "%s: SET %s%s\n", kApp, def->name,
                             s == devsim::SetStatus::Ok ? "" : " refused");
            if (s != devsim::SetStatus::Ok)
                netsnmp_set_request_error(reqinfo, r, ErrorFor(s));
            break;
        }
        case MODE_SET_COMMIT: {
            // Applied only once every binding of the request has passed its check.
            devsim::ObjectValue v;
            // The value is decoded again because nothing is kept between phases, and the repeated
            // CheckSet upholds CommitSet's precondition within this call.
            if (FromVarbind(r->requestvb, v) &&
                g_device->CheckSet(def->id, v) == devsim::SetStatus::Ok)
                g_device->CommitSet(def->id, v);
            break;
        }
        // The other SET phases need no work: RESERVE1 allocates nothing and changes nothing, so
        // there is nothing to free or undo.
        default:
            break;
        }
    }
    return SNMP_ERR_NOERROR;
}

// Stops at the first failure and leaves earlier registrations in place; main then exits.
bool RegisterObjects() {
    for (const auto& def : devsim::DeviceObjects()) {
        // The scalar helper adds the .0 instance itself.
        std::vector<oid> base(def.oid.begin(), def.oid.end() - 1);
        netsnmp_handler_registration* reg = netsnmp_create_handler_registration(
            def.name, Handler, base.data(), base.size(),
            def.writable ? HANDLER_CAN_RWRITE : HANDLER_CAN_RONLY);
        if (!reg)
            return false;
        // The entry lives in a static table and so outlasts the registration. The const_cast only
        // fits the void* field, and Handler reads the pointer back as const.
        reg->my_reg_void = const_cast<devsim::ObjectDef*>(&def);
        if (netsnmp_register_scalar(reg) != MIB_REGISTERED_OK)
            return false;
    }
    return true;
}

// net-snmp reports a busy port only in its log; find out first so the message is clear.
bool ProbePort(const std::string& address, int port, std::string& error) {
    // Binds a throwaway socket and closes it again, which leaves the port free for the agent.
    // Another process can still take the port in between, so main also checks init_master_agent.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    // The result needs no test, since ParseOptions has already accepted this text through
    // inet_pton.
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    // errno is read before close, which could overwrite it.
    if (!ok)
        error = std::strerror(errno);
    close(fd);
    return ok;
}

// netsnmp_config_remember takes a non-const char*, so the line goes over in a writable, terminated
// copy. Remembered lines are applied when init_snmp runs.
void Remember(const std::string& line) {
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back('\0');
    netsnmp_config_remember(buf.data());
}

// Source networks allowed to talk to the agent.
std::vector<std::string> Sources(const std::string& address) {
    // Loopback is included in each case. The wildcard address adds every source, while a specific
    // non-loopback address adds only its own /24 network.
    std::vector<std::string> s{"127.0.0.0/8"};
    if (address == "0.0.0.0") {
        s.push_back("default");
    } else if (!devsim::IsLoopbackAddress(address)) {
        in_addr a{};
        inet_pton(AF_INET, address.c_str(), &a);
        // Clears the last octet in host byte order: 0xC0000239 becomes 0xC0000200, and the shifts
        // below then pick out the remaining three octets.
        const std::uint32_t net = ntohl(a.s_addr) & 0xFFFFFF00u;
        char text[32];
        std::snprintf(text, sizeof text, "%u.%u.%u.0/24", net >> 24, (net >> 16) & 0xFF,
                      (net >> 8) & 0xFF);
        s.push_back(text);
    }
    return s;
}

// While not answering, read and drop whatever arrives so nothing is answered late.
void DiscardPending(const fd_set& ready, int numfds) {
    // Each ready descriptor is read until recv has nothing more to give, and MSG_DONTWAIT keeps
    // that last call from blocking. A datagram longer than the buffer is cut short, which does not
    // matter because its content is ignored.
    char buf[2048];
    for (int fd = 0; fd < numfds; ++fd)
        if (FD_ISSET(fd, &ready))
            while (recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
            }
}

// The calibrator level of the level file, taken again when the file changes.
class LevelFile {
public:
    explicit LevelFile(std::string path) : m_path(std::move(path)) {}
    // Called on each loop turn, so it normally costs one stat; the file is opened only when its
    // time or size differs. An empty path or a failing stat leaves the level alone.
    void Check() {
        struct stat st {};
        if (m_path.empty() || !g_device || ::stat(m_path.c_str(), &st) != 0)
            return;
        // Joins seconds and nanoseconds into one number: 2 s and 5 ns give 2000000005. Comparing
        // the size as well catches a change of length that leaves the timestamp equal.
        const long long stamp = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        if (stamp == m_stamp && st.st_size == m_size)
            return;
        // Noted before the file is read, so unusable content is reported once per change and not
        // on every turn.
        m_stamp = stamp;
        m_size = st.st_size;
        std::FILE* f = std::fopen(m_path.c_str(), "r");
        if (!f)
            return;
        double db = 0;
        const bool read = std::fscanf(f, "%lf", &db) == 1;
        std::fclose(f);
        // Only the first number in the file counts, and its range is that of --tone-level. When
        // reading fails or the number is out of range, the previous level stays.
        if (read && db >= 0.0 && db <= 182.0)
            g_device->model().SetToneLevel(db);
        else if (g_verbose)
            std::fprintf(stderr, "%s: %s holds no level from 0 to 182 dB\n", kApp, m_path.c_str());
    }

private:
    std::string m_path;
    // No file has size -1, so an existing file counts as changed at the first Check, and a valid
    // level in it replaces the one from --tone-level.
    long long m_stamp = -1;
    long long m_size = -1;
};

// Everything runs on one thread: snmp_read calls Handler from inside this loop, so requests and
// the model update below never overlap and need no lock.
void RunLoop(const std::vector<devsim::Outage>& outages, LevelFile& levelFile) {
    while (!g_stop) {
        levelFile.Check();
        // Toggle parity and outage window combine as an exclusive or: an odd count silences the
        // agent outside a window and makes it answer inside one.
        const bool muted = ((g_toggles & 1) != 0) != devsim::InOutage(outages, SecondsSinceStart());
        int numfds = 0;
        fd_set fds;
        FD_ZERO(&fds);
        timeval tv{0, 100000};
        int block = 0;
        // With block at 0 the library treats tv as an upper bound and shortens it when a timer of
        // its own is due sooner. numfds starts at 0 because the call only raises it.
        snmp_select_info(&numfds, &fds, &tv, &block);
        // Wake at least every 100 ms to see signals and outage windows.
        if (block || tv.tv_sec > 0 || tv.tv_usec > 100000)
            tv = timeval{0, 100000};
        const int n = select(numfds, &fds, nullptr, nullptr, &tv);
        if (n > 0) {
            // Asked again after the wait, because a toggle or a window edge may fall within it.
            // Traffic is dropped if either answer is muted, since it may have arrived during the
            // silent part.
            const bool stillMuted =
                ((g_toggles & 1) != 0) != devsim::InOutage(outages, SecondsSinceStart());
            if (muted || stillMuted)
                DiscardPending(fds, numfds);
            else
                snmp_read(&fds);
        } else if (n == 0) {
            // Runs only when the wait ran out. A negative n, as after a signal, skips both reading
            // and timeouts, and the loop goes round again.
            snmp_timeout();
        }
        run_alarms();
        netsnmp_check_outstanding_agent_requests();
        // Keeps the model moving when no request arrives, and also while the agent is muted.
        if (g_device)
            g_device->AdvanceTo(static_cast<std::int64_t>(SecondsSinceStart() * 1000.0));
    }
}

}  // namespace

// Exits with 2 for a bad command line, 1 when start-up fails, and 0 after help, version or a stop
// signal. The set-up order matters: library settings and remembered lines, init_agent, object
// registration, init_snmp, then init_master_agent, which opens the port.
int main(int argc, char** argv) {
    devsim::Options opt;
    std::string error;
    if (!devsim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), opt, error)) {
        std::fprintf(stderr, "%s: %s\n", kApp, error.c_str());
        return 2;
    }
    if (opt.help) {
        std::fputs(devsim::UsageText().c_str(), stdout);
        return 0;
    }
    if (opt.version) {
        std::printf("%s %s\n", kApp, KALVORA_VERSION);
        return 0;
    }
    g_verbose = opt.verbose;
    InstallSignals();

    const std::string endpoint = "udp:" + opt.address + ":" + std::to_string(opt.port);
    if (!ProbePort(opt.address, opt.port, error)) {
        std::fprintf(stderr, "%s: cannot listen on %s: %s\n", kApp, endpoint.c_str(), error.c_str());
        return 1;
    }

    // Our own log handler first, so nothing of the library reaches the terminal unasked.
    snmp_disable_log();
    snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, LogCallback, nullptr);
    netsnmp_register_loghandler(NETSNMP_LOGHANDLER_CALLBACK, LOG_DEBUG);

    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 0);
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_DONT_LOG_TCPWRAPPERS_CONNECTS, 1);
    // Configuration files and saved state are switched off, so the machine's own net-snmp set-up
    // does not leak in. Lines passed to Remember still apply.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    // With v2c and v3 disabled, SNMP v1 remains.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_V2c, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_V3, 1);
    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_PORTS, endpoint.c_str());
    netsnmp_set_mib_directory("");
    // The agent needs no MIB files; without this the library looks for its default modules.
    setenv("MIBS", "", 1);

    // The view limits the community to the system group and the device's enterprise branch,
    // whatever else the library registers.
    const char* view = "kalvoraDevice";
    Remember(std::string("view ") + view + " included .1.3.6.1.2.1.1");
    Remember(std::string("view ") + view + " included .1.3.6.1.4.1.32473");
    for (const auto& source : Sources(opt.address))
        Remember("rwcommunity " + opt.community + " " + source + " -V " + view);

    devsim::SimDevice device(opt.device);
    // Set before g_device, and both before the agent can call Handler, which needs the two
    // together.
    g_start = std::chrono::steady_clock::now();
    g_device = &device;

    // Only the access-control module: otherwise the library also starts SMUX on TCP 199.
    static char initList[] = "vacm_conf";
    add_to_init_list(initList);
    // Sets up the view and rwcommunity keywords through vacm_conf, so it has to run before
    // init_snmp applies the remembered lines.
    init_agent(kApp);
    if (!RegisterObjects()) {
        std::fprintf(stderr, "%s: cannot register the device objects\n", kApp);
        return 1;
    }
    init_snmp(kApp);
    if (init_master_agent() != 0) {
        std::fprintf(stderr, "%s: cannot listen on %s\n", kApp, endpoint.c_str());
        snmp_shutdown(kApp);
        return 1;
    }

    std::printf("%s: listening on %s\n", kApp, endpoint.c_str());
    // stdout is usually block-buffered on a pipe, so without the flush a program waiting for the
    // ready line would not see it.
    std::fflush(stdout);

    LevelFile levelFile(opt.levelFile);
    RunLoop(opt.outages, levelFile);

    // Cleared first, so a handler call during shutdown finds no device and returns an error.
    g_device = nullptr;
    snmp_shutdown(kApp);
    return 0;
}

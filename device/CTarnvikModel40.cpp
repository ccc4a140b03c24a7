/*
 * Talks SNMPv1 over UDP to a sound level meter and keeps the latest answers as text in m_table,
 * one row per object. Open checks the object ID and firmware before the other calls can use the
 * session. Reads pass through Exchange, which does the tries and waits, and StoreVariable, which
 * checks the answer and fills the row; the getters then decode rows with RowInteger or
 * CopyRowText. Failed reads leave a row as it was, and Close empties them all. Calls that use a
 * session take the process-wide library lock.
 */
#include "device/CTarnvikModel40.h"

#include "base/Prompt.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

// The fixed part of a table row: the label, the dotted object ID sent in requests, and the type an
// answer must have to be stored.
struct RowDef {
    const char* name;
    const char* oid;
    CTarnvikModel40::ValueType type;
};

using VT = CTarnvikModel40::ValueType;

// The position of a line is its row number, used as the index into m_table, so the order must
// agree with the row constants. An entry put in the middle shifts every row after it.
constexpr RowDef kRows[CTarnvikModel40::kRowCount] = {
    {"system.sysDescr.0", ".1.3.6.1.2.1.1.1.0", VT::OctetString},
    {"system.sysObjectID.0", ".1.3.6.1.2.1.1.2.0", VT::ObjectId},
    {"system.sysName.0", ".1.3.6.1.2.1.1.5.0", VT::OctetString},
    {"system.sysLocation.0", ".1.3.6.1.2.1.1.6.0", VT::OctetString},
    {"m40Stats.splFast.0", ".1.3.6.1.4.1.32473.1.1.1.1.0", VT::Integer},
    {"m40Stats.splSlow.0", ".1.3.6.1.4.1.32473.1.1.1.3.0", VT::Integer},
    {"m40Stats.overloadFlags.0", ".1.3.6.1.4.1.32473.1.1.1.20.0", VT::Integer},
    {"m40SplData.tenSecLogger.0", ".1.3.6.1.4.1.32473.1.1.1.24.0", VT::OctetString},
    {"m40Config.resetMeasurements.0", ".1.3.6.1.4.1.32473.1.1.2.3.0", VT::Integer},
    {"m40Config.frequencyWeighting.0", ".1.3.6.1.4.1.32473.1.1.2.1.0", VT::Integer},
    {"m40sys.serialNum.0", ".1.3.6.1.4.1.32473.1.1.3.2.0", VT::Integer},
    {"m40sys.firmwareVersion.0", ".1.3.6.1.4.1.32473.1.1.3.3.0", VT::OctetString},
    {"m40Sys.systemHardwareVersion.0", ".1.3.6.1.4.1.32473.1.1.3.4.0", VT::OctetString},
    {"m40sys.dspFirmwareVersion.0", ".1.3.6.1.4.1.32473.1.1.3.5.0", VT::OctetString},
    {"m40SensorBus.m40Temp.0", ".1.3.6.1.4.1.32473.1.1.5.1.0", VT::Integer},
    {"m40SensorBus.m40TempUnits.0", ".1.3.6.1.4.1.32473.1.1.5.2.0", VT::Integer},
    {"m40SensorBus.m40RelativeHumidity.0", ".1.3.6.1.4.1.32473.1.1.5.3.0", VT::Integer},
    {"m40sys.micModelNum.0", ".1.3.6.1.4.1.32473.1.1.4.7.0", VT::Integer},
    {"m40sys.micSerialNum.0", ".1.3.6.1.4.1.32473.1.1.4.8.0", VT::OctetString},
    {"m40Mic.micClass .0", ".1.3.6.1.4.1.32473.1.1.4.2.0", VT::Integer},
    {"m40Mic.micSensitivity .0", ".1.3.6.1.4.1.32473.1.1.4.4.0", VT::Integer},
    {"m40Mic.micCalibrationPeriod .0", ".1.3.6.1.4.1.32473.1.1.4.10.0", VT::Integer},
    {"m40Config.fieldCalibrationDate.0", ".1.3.6.1.4.1.32473.1.1.4.11.0", VT::OctetString},
    {"m40Config.fieldCalibrationValue.0", ".1.3.6.1.4.1.32473.1.1.4.12.0", VT::Integer},
};

// Debian's net-snmp is not reentrant: every library call of every client in
// the process goes through this one lock.
std::recursive_mutex& LibraryLock() {
    static std::recursive_mutex m;
    return m;
}

// Runs once per process, before the first library use in Open or RowValue. The settings keep the
// library from reading configuration files and from loading or saving persistent state, so a
// session depends only on what Open puts into it.
void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
        // The library must never write to our stderr; a null handler swallows it
        // (disabling logging altogether makes it fall back to stderr).
        netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_DEBUG);
    });
}

// Compares the type tag of an answer with the type declared for the row. Every path that stores a
// received value asks this first.
bool TypeMatches(VT type, u_char asnType) {
    switch (type) {
    case VT::Integer: return asnType == ASN_INTEGER;
    case VT::OctetString: return asnType == ASN_OCTET_STR;
    case VT::ObjectId: return asnType == ASN_OBJECT_ID;
    }
    return false;
}

// The value as text with its terminating zero; octet strings as their raw
// bytes plus one zero. Types without a text form give an empty text.
std::string ValueToText(const netsnmp_variable_list* v) {
    char buf[64];
    std::string out;
    switch (v->type) {
    case ASN_INTEGER:
        // A variable without a value pointer reads as 0 instead of being dereferenced.
        std::snprintf(buf, sizeof buf, "%ld", v->val.integer ? *v->val.integer : 0L);
        out = buf;
        break;
    case ASN_OCTET_STR:
        if (v->val.string && v->val_len)
            out.assign(reinterpret_cast<const char*>(v->val.string), v->val_len);
        break;
    case ASN_OBJECT_ID:
        if (v->val.objid) {
            // The length of an object ID is in bytes, not in parts: with 8-byte parts, 80 bytes
            // are 10 numbers. The text gets no leading dot, unlike the object IDs in kRows, so
            // {1,3,6} becomes "1.3.6".
            const std::size_t n = v->val_len / sizeof(oid);
            for (std::size_t i = 0; i < n; ++i) {
                std::snprintf(buf, sizeof buf, i ? ".%lu" : "%lu", static_cast<unsigned long>(v->val.objid[i]));
                out += buf;
            }
        }
        break;
    case ASN_IPADDRESS:
        if (v->val.string && v->val_len >= 4) {
            std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", v->val.string[0], v->val.string[1], v->val.string[2],
                          v->val.string[3]);
            out = buf;
        }
        break;
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
        // These types are unsigned 32-bit numbers held in a long, so the mask drops any sign
        // extension: -1 prints as 4294967295.
        std::snprintf(buf, sizeof buf, "%lu", v->val.integer ? static_cast<unsigned long>(*v->val.integer) & 0xFFFFFFFFul : 0ul);
        out = buf;
        break;
    default:
        break;
    }
    // Added even to an empty text, so the size passed on to StoreValue is at least 1. There a size
    // of 0 would mean that the length is to be measured.
    out.push_back('\0');
    return out;
}

// Writes a leading dot before each part, {1,3,6} as ".1.3.6", which is the spelling used in kRows.
// Walk relies on this to find a row by comparing texts.
std::string OidToText(const oid* name, std::size_t len) {
    std::string out;
    char buf[24];
    for (std::size_t i = 0; i < len; ++i) {
        std::snprintf(buf, sizeof buf, ".%lu", static_cast<unsigned long>(name[i]));
        out += buf;
    }
    return out;
}

void Pause5ms() {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::yield();
}

// Response PDU owner.
struct Response {
    // Filled through its address by Request or Exchange, also when the agent answered with an
    // error status. The destructor therefore frees the PDU on every way out of the caller, and
    // takes the library lock because freeing is a library call too.
    netsnmp_pdu* pdu = nullptr;
    ~Response() {
        if (pdu) {
            std::lock_guard<std::recursive_mutex> g(LibraryLock());
            snmp_free_pdu(pdu);
        }
    }
};

}  // namespace

CTarnvikModel40::CTarnvikModel40() : CTarnvikModel40(DeviceLinkSettings::Load()) {}

// Only prepares the rows from kRows; no session exists and nothing is sent until Open.
CTarnvikModel40::CTarnvikModel40(DeviceLinkSettings link) : m_link(std::move(link)), m_table(kRowCount) {
    for (int i = 0; i < kRowCount; ++i) {
        ObjectRow& r = m_table[static_cast<std::size_t>(i)];
        // Leaves length at 0, which marks a row that has not been read. An empty text that was
        // received has length 1, for its terminating zero.
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.oid, sizeof r.oid, "%s", kRows[i].oid);
        std::snprintf(r.name, sizeof r.name, "%s", kRows[i].name);
        r.type = kRows[i].type;
    }
}

CTarnvikModel40::~CTarnvikModel40() { Close(); }

// Goes from the cheapest check to the dearest: address syntax, session, object ID, firmware. The
// first one that fails sets m_openError and returns false; after a session was made, Close undoes
// it first. Only success leaves a session open.
bool CTarnvikModel40::Open(const std::string& agentAddress, unsigned timeoutMs, int retries, bool quiet) {
    // The existing session and its rows stay untouched; the caller must Close first.
    if (m_session) {
        m_openError = OpenError::AlreadyOpen;
        return false;
    }
    m_openError = OpenError::None;
    // Only a dotted IPv4 text: the library would otherwise resolve names.
    if (!IsDottedIPv4(agentAddress)) {
        if (!quiet)
            Prompt().Show("The device address \"" + agentAddress + "\" is not a valid IPv4 address.", MsgIcon::Error);
        m_openError = OpenError::BadAddress;
        return false;
    }
    InitLibrary();
    {
        std::lock_guard<std::recursive_mutex> g(LibraryLock());
        netsnmp_session s;
        snmp_sess_init(&s);
        s.version = SNMP_VERSION_1;
        // The session struct only points into these two strings, so they must live until
        // snmp_sess_open has made its own copy.
        std::string peer = "udp:" + agentAddress + ":" + std::to_string(m_link.port);
        std::string community = m_link.community;
        s.peername = peer.data();
        s.community = reinterpret_cast<u_char*>(community.data());
        s.community_len = community.size();
        s.timeout = static_cast<long>(timeoutMs) * 1000L;  // microseconds; each request sets its own
        s.retries = retries;
        // Opening a UDP session does not show that anyone is there; the first GET further down
        // does.
        m_session = snmp_sess_open(&s);
        if (!m_session) {
            if (!quiet) {
                int libErr = 0, sysErr = 0;
                char* text = nullptr;
                // The library allocates the message and the caller frees it. Without one, the text
                // of errno is shown.
                snmp_error(&s, &libErr, &sysErr, &text);
                std::string msg = text ? text : std::strerror(errno);
                std::free(text);
                Prompt().Show(msg, MsgIcon::Error);
            }
            m_openError = OpenError::NoSession;
            return false;
        }
    }
    m_agent = agentAddress;
    // What was learned about the speed of an earlier link does not apply to this one.
    m_answeredWaitMs = kFirstWaitMs;
    // As long as the caller's time-out and retries would have waited, in tries with backoff.
    m_standardBudgetMs = timeoutMs * static_cast<unsigned>(std::max(retries, 0) + 1);
    // Also fails when the answer has the wrong type or an error status, so NoResponse means no
    // usable answer.
    if (!GetValue(kSysObjectID, quiet, Wait::FirstContact)) {
        Close();
        m_openError = OpenError::NoResponse;
        return false;
    }
    if (std::strcmp(reinterpret_cast<const char*>(m_table[kSysObjectID].value), kDeviceObjectID) != 0) {
        // Copied before Close, which wipes the row.
        m_refusedObjectID = reinterpret_cast<const char*>(m_table[kSysObjectID].value);
        Close();  // another kind of agent: refused without a word
        m_openError = OpenError::NotDevice;
        return false;
    }
    if (!CheckFirmware()) {
        // Text and length are both taken before Close clears them. A length of 0 tells a version
        // that could not be read from one that was read and found too old.
        m_refusedFirmware = reinterpret_cast<const char*>(m_table[kFirmwareVersion].value);
        const bool unreadable = m_table[kFirmwareVersion].length == 0;
        Close();
        m_openError = unreadable ? OpenError::FirmwareUnreadable : OpenError::OldFirmware;
        return false;
    }
    return true;
}

void CTarnvikModel40::Close() {
    if (m_session) {
        std::lock_guard<std::recursive_mutex> g(LibraryLock());
        snmp_sess_close(m_session);
        m_session = nullptr;
    }
    // Done even without a session, so that no value of a former device can be taken for one of the
    // next. The refused object ID and firmware are kept outside the table and survive.
    for (ObjectRow& r : m_table) {
        std::memset(r.value, 0, sizeof r.value);
        r.length = 0;
    }
}

// Turns ".1.3.6" or "1.3.6" into {1,3,6}. Refuses null, an empty text, fewer than two parts,
// "1..3", a dot at the end and anything but digits and dots. After a refusal `out` may hold the
// parts read so far.
bool CTarnvikModel40::ParseOid(const char* text, std::vector<unsigned long>& out) {
    out.clear();
    if (!text)
        return false;
    const char* p = text;
    if (*p == '.')
        ++p;
    if (!*p)
        return false;
    while (*p) {
        if (*p < '0' || *p > '9')
            return false;
        unsigned long long v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + static_cast<unsigned>(*p++ - '0');
            // Checked after each digit, so v is at most 32 bits wide before the next
            // multiplication and cannot overflow its 64 bits.
            if (v > 0xFFFFFFFFull)
                return false;
        }
        out.push_back(static_cast<unsigned long>(v));
        // MAX_OID_LEN is the library's own limit for the parts of a name.
        if (out.size() > MAX_OID_LEN)
            return false;
        if (*p == '.') {
            ++p;
            if (!*p)
                return false;
        }
    }
    return out.size() >= 2;
}

void CTarnvikModel40::ReportRequestFailure(long status, long index) const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "SNMP Request Failed!\nErrorStatus: %s  ErrorIndex: %ld", ErrorStatusName(status), index);
    Prompt().Show(buf, MsgIcon::Error);
}

void CTarnvikModel40::ReportNoResponse() const {
    Prompt().Show("SNMP Request Failed!\nNo response from " + m_agent + ".", MsgIcon::Error);
}

// The status is the index, so the names must stay in protocol order: 2 is NOSUCHNAME and 5 is
// GENERR. Negative values and those above 18 give "Unknown Error".
const char* CTarnvikModel40::ErrorStatusName(long status) {
    static const char* const kNames[] = {
        "SNMP_ERRORSTATUS_NOERROR", "SNMP_ERRORSTATUS_TOOBIG", "SNMP_ERRORSTATUS_NOSUCHNAME",
        "SNMP_ERRORSTATUS_BADVALUE", "SNMP_ERRORSTATUS_READONLY", "SNMP_ERRORSTATUS_GENERR",
        "SNMP_ERRORSTATUS_NOACCESS", "SNMP_ERRORSTATUS_WRONGTYPE", "SNMP_ERRORSTATUS_WRONGLENGTH",
        "SNMP_ERRORSTATUS_WRONGENCODING", "SNMP_ERRORSTATUS_WRONGVALUE", "SNMP_ERRORSTATUS_NOCREATION",
        "SNMP_ERRORSTATUS_INCONSISTENTVALUE", "SNMP_ERRORSTATUS_RESOURCEUNAVAILABLE",
        "SNMP_ERRORSTATUS_COMMITFAILED", "SNMP_ERRORSTATUS_UNDOFAILED", "SNMP_ERRORSTATUS_AUTHORIZATIONERROR",
        "SNMP_ERRORSTATUS_NOTWRITABLE", "SNMP_ERRORSTATUS_INCONSISTENTNAME",
    };
    if (status < 0 || status >= static_cast<long>(sizeof kNames / sizeof kNames[0]))
        return "Unknown Error";
    return kNames[status];
}

// Finds the row by its exact object ID text and replaces its value; false when no row has that ID.
// Null bytes empty the row, and a length of 0 with bytes present means a zero-terminated text,
// counted with its zero.
bool CTarnvikModel40::StoreValue(const char* oidText, const unsigned char* bytes, std::size_t length) {
    for (ObjectRow& r : m_table) {
        if (std::strcmp(r.oid, oidText) != 0)
            continue;
        if (!bytes) {
            length = 0;
        } else if (length == 0) {
            length = std::strlen(reinterpret_cast<const char*>(bytes)) + 1;
        }
        // Longer values are cut to the row, keeping the terminating zero.
        const std::size_t n = std::min(length, sizeof r.value);
        // Clearing first leaves no tail of a longer old value behind a shorter new one.
        std::memset(r.value, 0, sizeof r.value);
        if (n)
            std::memcpy(r.value, bytes, n);
        // Keeps string functions inside the row even when the value fills it; the last byte of
        // such a value is lost.
        r.value[sizeof r.value - 1] = 0;
        // The terminating zero is counted when it was passed in: "42" has length 3. Poll subtracts
        // it again.
        r.length = n;
        return true;
    }
    return false;
}

// `row` is used as an index without a check, so it must be one of the table's row numbers.
bool CTarnvikModel40::RowOid(int row, std::vector<unsigned long>& name) const {
    if (!ParseOid(m_table[static_cast<std::size_t>(row)].oid, name)) {
        Prompt().Show("Invalid Oid!", MsgIcon::Error);
        return false;
    }
    return true;
}

// One request with one variable binding (a GET or GETNEXT sends a NULL value),
// or a GET of several. Each try is a request of its own that waits as `wait`
// says, so a reply after its wait is dropped by the library. True when a
// response with error status 0 arrived; `resp` keeps the response.
bool CTarnvikModel40::Request(int pduType, const std::vector<unsigned long>& name, unsigned char asnType,
                              const void* value, std::size_t length, bool quiet, void** respOut, Wait wait) {
    // The single name becomes a list of one, so both kinds of request share the same tries and
    // waits.
    return Exchange(pduType, {name}, asnType, value, length, quiet, respOut, wait);
}

// Sends the same request again and again, each time as a new PDU, until an answer comes, the time
// budget is spent or m_cancel says stop. A Reading request gets one try only, since the next tick
// asks again. An answer with an error status ends the tries as well but returns false, with the
// PDU still handed to the caller.
bool CTarnvikModel40::Exchange(int pduType, const std::vector<std::vector<unsigned long>>& names,
                               unsigned char asnType, const void* value, std::size_t length, bool quiet,
                               void** respOut, Wait wait) {
    using Clock = std::chrono::steady_clock;
    std::vector<std::vector<oid>> oidNames;
    oidNames.reserve(names.size());
    for (const auto& n : names)
        oidNames.emplace_back(n.begin(), n.end());
    // A steady clock, so that setting the system time does not stretch or cut the budget.
    const auto start = Clock::now();
    const auto spentMs = [&start] {
        return static_cast<unsigned>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    };
    // Patient requests get the opening allowance. First contact is extended only when there is an
    // m_cancel to end it; otherwise it keeps to the budget from Open.
    const unsigned budget = wait == Wait::Patient                  ? kOpeningPatienceMs
                            : wait == Wait::FirstContact && m_cancel ? std::max(kFirstContactPatienceMs, m_standardBudgetMs)
                                                                     : m_standardBudgetMs;
    // A slow link answers late every time: start from what the last answer took.
    unsigned next = wait == Wait::Reading ? std::max(m_readingWaitMs, kFirstWaitMs) : m_answeredWaitMs;
    netsnmp_pdu* resp = nullptr;
    int status = STAT_TIMEOUT;
    for (;;) {
        const unsigned spent = spentMs();
        // A try never waits past the budget by more than the 1 ms minimum: with 4000 ms allowed,
        // 3800 spent and a next wait of 500, it waits 200. The inner min stops the unsigned
        // subtraction from wrapping once more than the budget is spent.
        const unsigned waitMs = wait == Wait::Reading ? next : std::max(1u, std::min(next, budget - std::min(budget, spent)));
        const auto tryStart = Clock::now();
        {
            // Held while waiting for the answer and released between tries, so other clients in
            // the process can get their turn.
            std::lock_guard<std::recursive_mutex> g(LibraryLock());
            netsnmp_pdu* pdu = snmp_pdu_create(pduType);
            for (const auto& oidName : oidNames) {
                // A SET puts the same value into every binding, and is only sent with a single
                // name. Without a value the binding carries a NULL, as a GET needs.
                if (value)
                    snmp_pdu_add_variable(pdu, oidName.data(), oidName.size(), asnType, value, length);
                else
                    snmp_add_null_var(pdu, oidName.data(), oidName.size());
            }
            netsnmp_session* ss = snmp_sess_session(m_session);
            ss->timeout = static_cast<long>(waitMs) * 1000L;  // microseconds
            // The loop does the repeating; retries by the library would add waits that the budget
            // does not know of.
            ss->retries = 0;
            status = snmp_sess_synch_response(m_session, pdu, &resp);  // frees pdu in every case
        }
        if (status == STAT_SUCCESS && resp) {
            if (wait != Wait::Reading) {
                // Twice the time this answer took, for the next request's first wait.
                const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - tryStart).count();
                // An answer after 120 ms makes the next first wait 240 ms, as far as the two
                // bounds allow. Readings are left out, as their wait is set by the reading rate.
                m_answeredWaitMs = static_cast<unsigned>(
                    std::clamp<long long>(2 * took, kFirstWaitMs, kLongestWaitMs));
            }
            break;
        }
        // Cancelling is looked at only between tries, so it takes effect when the present wait is
        // over.
        if (wait == Wait::Reading || spentMs() >= budget || (m_cancel && m_cancel()))
            break;
        // A send that failed at once (no route) waits out its try, not a busy loop.
        const auto tried = Clock::now() - tryStart;
        if (tried < std::chrono::milliseconds(waitMs))
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs) - tried);
        // Many short tries first (a lost packet), then longer waits (a slow link).
        if (spentMs() >= kShortWaitsMs)
            next = std::min(next + next / 2, kLongestWaitMs);
    }
    *respOut = resp;
    // The response was handed over before these checks, so that a caller can look at it after a
    // failure and must free it. Walk depends on that to recognise the end of the tree.
    if (status != STAT_SUCCESS || !resp) {
        if (!quiet)
            ReportNoResponse();
        return false;
    }
    if (resp->errstat != SNMP_ERR_NOERROR) {
        // An SNMPv1 agent answers GETNEXT past its last object with noSuchName. That is how a walk
        // ends, so it is not shown as an error.
        if (!quiet && !(pduType == SNMP_MSG_GETNEXT && resp->errstat == SNMP_ERR_NOSUCHNAME))
            ReportRequestFailure(resp->errstat, resp->errindex);
        return false;
    }
    return true;
}

// Stores one binding of an answer, but only if it carries the object ID of the row and the
// declared type. A null variable returns false, which lets GetRows pass on the end of a short
// list.
bool CTarnvikModel40::StoreVariable(int row, const void* variable) {
    const auto* v = static_cast<const netsnmp_variable_list*>(variable);
    std::vector<unsigned long> name;
    if (!v || !ParseOid(m_table[static_cast<std::size_t>(row)].oid, name))
        return false;
    const std::vector<oid> oidName(name.begin(), name.end());
    ObjectRow& r = m_table[static_cast<std::size_t>(row)];
    // A value of another type than the object has would be read as nonsense
    // (a text taken for a level): treat it as no answer.
    if (snmp_oid_compare(v->name, v->name_length, oidName.data(), oidName.size()) != 0 || !TypeMatches(r.type, v->type))
        return false;
    // Numbers are kept as text too: the integer 652 is stored as "652" with its zero, length 4,
    // and RowInteger parses it again.
    const std::string text = ValueToText(v);
    return StoreValue(r.oid, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Reads one object into its row. On false the row still holds its former value, so a caller that
// must know whether the value is fresh has to look at the result.
bool CTarnvikModel40::GetValue(int row, bool quiet, Wait wait) {
    std::vector<unsigned long> name;
    if (!m_session || !RowOid(row, name))
        return false;
    Response resp;
    if (!Request(SNMP_MSG_GET, name, ASN_NULL, nullptr, 0, quiet, reinterpret_cast<void**>(&resp.pdu), wait))
        return false;
    return StoreVariable(row, resp.pdu->variables);
}

// Reads several objects with one GET. The names are all parsed before anything is sent. With
// everyRow false, a binding that is missing or of the wrong type is passed over and the others are
// still stored.
bool CTarnvikModel40::GetRows(const int* rows, int count, Wait wait, bool everyRow) {
    if (!m_session)
        return false;
    std::vector<std::vector<unsigned long>> names(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        if (!RowOid(rows[i], names[static_cast<std::size_t>(i)]))
            return false;
    Response resp;
    if (!Exchange(SNMP_MSG_GET, names, ASN_NULL, nullptr, 0, true, reinterpret_cast<void**>(&resp.pdu), wait))
        return false;
    const netsnmp_variable_list* v = resp.pdu->variables;
    // Answers are matched to rows by position, and StoreVariable confirms the name. It runs before
    // everyRow is looked at; on an early return the rows already stored keep their new values.
    for (int i = 0; i < count; ++i, v = v ? v->next_variable : nullptr)
        if (!StoreVariable(rows[i], v) && everyRow)
            return false;
    return true;
}

// True means that the agent accepted the value. The row is not updated from the answer, so it
// shows the old value until the next read.
bool CTarnvikModel40::SetInteger(int row, long value, bool quiet) {
    std::vector<unsigned long> name;
    if (!m_session || !RowOid(row, name))
        return false;
    Response resp;
    return Request(SNMP_MSG_SET, name, ASN_INTEGER, &value, sizeof value, quiet, reinterpret_cast<void**>(&resp.pdu));
}

bool CTarnvikModel40::SetText(int row, const std::string& text, bool quiet) {
    std::vector<unsigned long> name;
    if (!m_session || !RowOid(row, name))
        return false;
    Response resp;
    // The bytes go out without a terminating zero. An empty text is sent as an empty octet string,
    // because data() is not null and Exchange therefore does not fall back to a NULL binding.
    return Request(SNMP_MSG_SET, name, ASN_OCTET_STR, text.data(), text.size(), quiet,
                   reinterpret_cast<void**>(&resp.pdu));
}

// Asks for the next object after the last one, over and over, and stores those that have a row.
// False means a bad root or an agent that stopped answering; rows stored until then stay. Every
// other end counts as success.
bool CTarnvikModel40::Walk(const char* root, bool quiet) {
    if (!m_session)
        return false;
    std::vector<unsigned long> parsed;
    if (!ParseOid(root, parsed)) {
        Prompt().Show("Invalid Oid!", MsgIcon::Error);
        return false;
    }
    const std::vector<oid> rootOid(parsed.begin(), parsed.end());
    std::vector<unsigned long> next = parsed;
    for (;;) {
        Response resp;
        // Request also returns false for an error status. Only the lack of a PDU means that no
        // answer came, and the code below needs the PDU.
        if (!Request(SNMP_MSG_GETNEXT, next, ASN_NULL, nullptr, 0, quiet, reinterpret_cast<void**>(&resp.pdu),
                     Wait::Patient) &&
            !resp.pdu)
            return false;  // no response
        if (resp.pdu->errstat == SNMP_ERR_NOSUCHNAME)
            return true;  // end of the agent's tree
        const netsnmp_variable_list* v = resp.pdu->variables;
        // The length is compared first, so that the prefix comparison does not read past the end
        // of a short name.
        if (!v || v->name_length < rootOid.size() ||
            snmp_oid_compare(v->name, rootOid.size(), rootOid.data(), rootOid.size()) != 0)
            return true;  // left the subtree
        if (resp.pdu->errstat > 0)
            return true;  // reported by Request unless quiet
        // A broken agent that does not move forward would keep us here forever.
        const std::vector<oid> asked(next.begin(), next.end());
        // Each name must sort after the one asked for: after .1.3.6.1.2 the same name or
        // .1.3.6.1.1 ends the walk.
        if (snmp_oid_compare(v->name, v->name_length, asked.data(), asked.size()) <= 0)
            return true;
        const std::string oidText = OidToText(v->name, v->name_length);
        for (const ObjectRow& r : m_table) {
            if (oidText == r.oid) {
                // A value of the wrong type is skipped and the walk goes on; the row keeps what it
                // had.
                if (TypeMatches(r.type, v->type)) {
                    const std::string text = ValueToText(v);
                    StoreValue(r.oid, reinterpret_cast<const unsigned char*>(text.data()), text.size());
                }
                break;
            }
        }
        // The object just received is the starting point of the next GETNEXT.
        next.assign(v->name, v->name + v->name_length);
        std::this_thread::yield();
        std::this_thread::yield();
        std::this_thread::yield();
    }
}

// Turns a type tag and raw value bytes into the text a row would hold, by way of a library
// variable, so that ValueToText treats them like a value from the network. On false `text` is left
// alone.
bool CTarnvikModel40::RowValue(ValueType rowType, unsigned char asnType, const unsigned char* bytes,
                               std::size_t length, std::string& text) {
    if (!TypeMatches(rowType, asnType))
        return false;
    InitLibrary();  // the library's complaints about odd sizes must not reach stderr
    netsnmp_variable_list v;
    // The library looks for an old value to release when it sets a new one; zeroed fields tell it
    // there is none.
    std::memset(&v, 0, sizeof v);
    v.type = asnType;
    {
        std::lock_guard<std::recursive_mutex> g(LibraryLock());
        if (snmp_set_var_value(&v, bytes, length) != 0) {
            snmp_free_var_internals(&v);
            return false;
        }
    }
    // Makes a copy, so the variable's own storage can be released right after it.
    text = ValueToText(&v);
    std::lock_guard<std::recursive_mutex> g(LibraryLock());
    snmp_free_var_internals(&v);
    return true;
}

// Stores a value that did not come through a session. Unlike the internal calls it checks the row
// number, and it needs no open device.
bool CTarnvikModel40::StoreReceived(int row, unsigned char asnType, const unsigned char* bytes, std::size_t length) {
    if (row < 0 || row >= kRowCount)
        return false;
    const ObjectRow& r = m_table[static_cast<std::size_t>(row)];
    std::string text;
    if (!RowValue(r.type, asnType, bytes, length, text))
        return false;
    return StoreValue(r.oid, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Reduces a version text to a number for the comparison with kMinFirmware: "2.31.4" gives 2.31,
// "2.4 beta" gives 2.4 and "v2" gives 0.
double CTarnvikModel40::FirmwareNumber(const std::string& version) {
    std::string copy = version;
    if (auto first = copy.find('.'); first != std::string::npos)
        if (auto second = copy.find('.', first + 1); second != std::string::npos)
            copy.resize(second);
    // The longest leading decimal number, 0 when there is none.
    std::size_t i = 0;
    while (i < copy.size() && copy[i] >= '0' && copy[i] <= '9')
        ++i;
    if (i < copy.size() && copy[i] == '.') {
        std::size_t j = i + 1;
        while (j < copy.size() && copy[j] >= '0' && copy[j] <= '9')
            ++j;
        // A dot counts if a digit stands on either side of it: ".5" and "2." are numbers, a lone
        // "." is not.
        if (j > i + 1 || i > 0)
            i = j;
    }
    if (i == 0)
        return 0.0;
    return std::strtod(copy.substr(0, i).c_str(), nullptr);
}

// Returns false without a message when the version cannot be read, and with one when it is too
// old. Open tells the two apart by the length of the row.
bool CTarnvikModel40::CheckFirmware() {
    if (!GetValue(kFirmwareVersion, true, Wait::Patient))
        return false;
    const std::string version(reinterpret_cast<const char*>(m_table[kFirmwareVersion].value));
    if (FirmwareNumber(version) < kMinFirmware) {
        char buf[400];
        std::snprintf(buf, sizeof buf,
                      "Tarnvik Model 40 Firmware version %s is not supported anymore!\n\nPlease contact Velmark.",
                      ShortText(version).c_str());
        Prompt().Show(buf, MsgIcon::Error);
        return false;
    }
    // Fetched now so that the rows are filled for calls that do not refresh them; ReadTemperature
    // needs the units. The results are ignored, since a device without these objects is still
    // accepted.
    GetValue(kFrequencyWeighting, true, Wait::Patient);
    GetValue(kTempUnits, true, Wait::Patient);
    return true;
}

// An unread row gives 0, the same as a real zero. Where the difference matters, the caller must
// look at the row's length, as ReadIdentity does for the units.
long CTarnvikModel40::RowInteger(int row) const {
    const ObjectRow& r = m_table[static_cast<std::size_t>(row)];
    if (r.length == 0)
        return 0;
    return std::strtol(reinterpret_cast<const char*>(r.value), nullptr, 10);
}

void CTarnvikModel40::CopyRowText(int row, char* out, std::size_t capacity) const {
    if (!capacity)
        return;
    const ObjectRow& r = m_table[static_cast<std::size_t>(row)];
    // Stops at the first zero byte and cuts to capacity - 1 characters; an unread row gives an
    // empty text.
    std::snprintf(out, capacity, "%s", reinterpret_cast<const char*>(r.value));
}

// Takes the logger's raw bytes apart: byte 1 is the overload flag, and from byte 2 on there are
// four signed 16-bit values in tenths of a dB, high byte first. Fewer than 10 bytes are refused
// before anything is written. splFast and splSlow are not touched.
bool CTarnvikModel40::DecodeLogger(const unsigned char* b, std::size_t length, DeviceReading& reading) {
    if (!b || length < 10)
        return false;
    // The bytes 02 8A are 650, or 65.0 dB. FF 9C would be 65436 as unsigned; the cast to int16_t
    // makes it -100, or -10.0 dB.
    auto s16 = [b](int at) { return static_cast<int16_t>(static_cast<uint16_t>((b[at] << 8) | b[at + 1])); };
    reading.overload = b[1] == 1;
    reading.maxFast = s16(2) * 0.1;
    reading.maxSlow = s16(4) * 0.1;
    reading.leq10s = s16(6) * 0.1;
    // A negative peak is raised to 0; the other levels may stay negative.
    reading.lcPeak = std::max(0.0, s16(8) * 0.1);
    return true;
}

// Fetches one complete reading, or returns false: a reading with a single implausible level is
// rejected as a whole. The request is quiet, so a lost reading shows no message.
bool CTarnvikModel40::Poll(DeviceReading& reading) {
    if (!m_session)
        return false;
    // The three objects of a reading in one request: one packet each way to lose, not three.
    static constexpr int kReadingRows[] = {kSplFast, kSplSlow, kTenSecLogger};
    if (!GetRows(kReadingRows, 3, m_readingWaitMs ? Wait::Reading : Wait::Standard))
        return false;
    reading = DeviceReading{};
    // The device sends tenths of a dB as integers, so 652 is 65.2 dB.
    reading.splFast = static_cast<double>(RowInteger(kSplFast)) * 0.1;
    reading.splSlow = static_cast<double>(RowInteger(kSplSlow)) * 0.1;
    // The row holds the raw bytes plus our terminating zero.
    const ObjectRow& logger = m_table[kTenSecLogger];
    // Takes off the added zero; the test for 0 keeps the subtraction from wrapping on an empty
    // row.
    if (!DecodeLogger(logger.value, logger.length ? logger.length - 1 : 0, reading))
        return false;
    const double levels[6] = {reading.splFast, reading.splSlow, reading.maxFast,
                              reading.maxSlow, reading.leq10s,  reading.lcPeak};
    for (int i = 0; i < 6; ++i) {
        if (IsPlausibleLevel(levels[i]))
            continue;
        // An agent answering its INTEGER limits would put -214748364.8 dB into a log.
        ++m_implausible;
        // A run is a series of rejected readings that only a good one ends. Five bad ones in a row
        // add 5 to m_implausible but 1 to m_implausibleRuns, and the first bad field and value of
        // the run are kept.
        if (!m_inImplausibleRun) {
            m_inImplausibleRun = true;
            m_implausibleField = i;
            m_implausibleValue = levels[i];
            ++m_implausibleRuns;
        }
        // The caller gets none of the levels already filled in.
        reading = DeviceReading{};
        return false;
    }
    m_inImplausibleRun = false;
    std::this_thread::yield();
    return true;
}

std::string CTarnvikModel40::LastImplausibleText() const {
    // The order must match the levels array in Poll, whose index is what m_implausibleField holds.
    static const char* const kNames[6] = {"splFast", "splSlow", "maxFast", "maxSlow", "leq10s", "lcPeak"};
    const int field = m_implausibleField.load();
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %.1f dB", kNames[field >= 0 && field < 6 ? field : 0],
                  m_implausibleValue.load());
    return buf;
}

// Collects the descriptive objects into `id`, which is zeroed first, so it is empty after a
// failure. Objects the device lacks show up as empty texts or zeros.
bool CTarnvikModel40::ReadIdentity(DeviceIdentity& id) {
    std::memset(&id, 0, sizeof id);
    if (!m_session)
        return false;
    // The identity's objects in one request (one packet each way to lose); an
    // agent that lacks one of them refuses it, and a walk reads what it has.
    static constexpr int kIdentityRows[] = {
        kSysDescr,   kSysObjectID,       kSysName,         kSysLocation,          kSerialNum,
        kFirmwareVersion, kDspFirmwareVersion, kFieldCalibrationDate, kSystemHardwareVersion, kMicModelNum,
        kMicSerialNum, kMicClass,         kMicSensitivity,  kMicCalibrationPeriod, kFrequencyWeighting,
        kTempUnits};
    // The walk runs only if the combined request fails. Its root lies above both the standard
    // system objects and the device's own, so a single walk covers every row.
    if (!GetRows(kIdentityRows, static_cast<int>(std::size(kIdentityRows)), Wait::Patient, false) &&
        !Walk(".1.3.6.1", true)) {
        std::memset(&id, 0, sizeof id);
        return false;
    }
    CopyRowText(kSysDescr, id.sysDescr, sizeof id.sysDescr);
    CopyRowText(kSysObjectID, id.sysObjectID, sizeof id.sysObjectID);
    CopyRowText(kSysName, id.sysName, sizeof id.sysName);
    CopyRowText(kSysLocation, id.sysLocation, sizeof id.sysLocation);
    CopyRowText(kSerialNum, id.serialNum, sizeof id.serialNum);
    CopyRowText(kFirmwareVersion, id.firmwareVersion, sizeof id.firmwareVersion);
    CopyRowText(kDspFirmwareVersion, id.dspFirmwareVersion, sizeof id.dspFirmwareVersion);
    CopyRowText(kFieldCalibrationDate, id.fieldCalibrationDate, sizeof id.fieldCalibrationDate);
    CopyRowText(kSystemHardwareVersion, id.systemHardwareVersion, sizeof id.systemHardwareVersion);
    CopyRowText(kMicModelNum, id.micModelNum, sizeof id.micModelNum);
    CopyRowText(kMicSerialNum, id.micSerialNum, sizeof id.micSerialNum);
    id.micClass = static_cast<int32_t>(RowInteger(kMicClass));
    id.micSensitivity = static_cast<double>(RowInteger(kMicSensitivity)) * 0.1;
    id.micCalibrationPeriod = static_cast<int32_t>(RowInteger(kMicCalibrationPeriod));
    const long w = RowInteger(kFrequencyWeighting);
    std::snprintf(id.weightingText, sizeof id.weightingText, "%s",
                  w == 1 ? "dBA" : w == 2 ? "dBC" : w == 3 ? "dBZ" : "Unknown");
    // Code 0 stands for "None", so an unread row needs a value of its own, -1, to end up as
    // "Unknown".
    const long u = m_table[kTempUnits].length ? RowInteger(kTempUnits) : -1;
    std::snprintf(id.temperatureUnitText, sizeof id.temperatureUnitText, "%s",
                  u == 0 ? "None" : u == 1 ? "Celsius" : u == 2 ? "Fahrenheit" : "Unknown");
    return true;
}

bool CTarnvikModel40::ResetMeasurements() { return SetInteger(kResetMeasurements, kResetAll, true); }

// Reads the row twice, 5 ms apart, and the later answer stands. Failures are ignored: if neither
// read succeeds, the former value remains.
void CTarnvikModel40::RefreshRow(int row) {
    GetValue(row, true);
    Pause5ms();
    GetValue(row, true);
}

bool CTarnvikModel40::SetFrequencyWeighting(int code) {
    if (!SetInteger(kFrequencyWeighting, code, true))
        return false;
    // Accepting the SET is not enough; the value is read back, and only a device that now reports
    // the code counts as changed.
    return GetFrequencyWeighting(true) == code;
}

// Without a refresh this is the last value read, and nothing is sent. 0 means no session or no
// value yet.
int CTarnvikModel40::GetFrequencyWeighting(bool refresh) {
    if (!m_session)
        return 0;
    if (refresh)
        RefreshRow(kFrequencyWeighting);
    return static_cast<int>(RowInteger(kFrequencyWeighting));
}

// Like GetFrequencyWeighting, 0 also stands for a missing session, besides being the code for no
// units.
int CTarnvikModel40::GetTemperatureUnits(bool refresh) {
    if (!m_session)
        return 0;
    if (refresh)
        RefreshRow(kTempUnits);
    return static_cast<int>(RowInteger(kTempUnits));
}

// Returns degrees Celsius whatever unit the device uses, and -255 when there is no session or the
// unit is neither Celsius nor Fahrenheit. Only the temperature is read anew; the unit comes from
// its row.
double CTarnvikModel40::ReadTemperature() {
    if (!m_session)
        return -255.0;
    RefreshRow(kTemp);
    const long t = RowInteger(kTemp);
    switch (RowInteger(kTempUnits)) {
    case 1: return static_cast<double>(t);
    // 68 °F becomes 36 * 5/9 = 20 °C.
    case 2: return (static_cast<double>(t) - 32.0) * 0.5555555555555556;
    default: return -255.0;
    }
}

bool CTarnvikModel40::ReadFieldCalibrationDate(char* text, std::size_t capacity) {
    if (!m_session || !GetValue(kFieldCalibrationDate, true, Wait::Patient))
        return false;
    // Without a buffer the date is still read into its row, and the call succeeds.
    if (text && capacity)
        CopyRowText(kFieldCalibrationDate, text, capacity);
    return true;
}

bool CTarnvikModel40::ReadFieldCalibrationValue(double& db) {
    // Set before any check, so that a caller who goes on after a failure has 0.0.
    db = 0.0;
    if (!m_session || !GetValue(kFieldCalibrationValue, true, Wait::Patient))
        return false;
    db = static_cast<double>(RowInteger(kFieldCalibrationValue)) / 10.0;
    return true;
}

// Rounds to the nearest tenth, halves away from zero, the same on both sides: 1.25 gives 13 and
// -1.25 gives -13. A plain cast would cut towards zero.
int CTarnvikModel40::RoundTenths(double db) {
    const double x = db * 10.0;
    return static_cast<int>(x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5));
}

bool CTarnvikModel40::WriteFieldCalibrationValue(double db) {
    // Sent in tenths of a dB, the unit ReadFieldCalibrationValue divides by 10 again: -0.3 dB goes
    // out as -3.
    return SetInteger(kFieldCalibrationValue, RoundTenths(db), true);
}

bool CTarnvikModel40::WriteNameAndLocation(const std::string& name, const std::string& location) {
    // The location is sent only after the name was accepted. If the location then fails, the
    // result is false although the device already has the new name.
    return SetText(kSysName, name, true) && SetText(kSysLocation, location, true);
}

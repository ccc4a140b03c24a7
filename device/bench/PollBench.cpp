// One poll of the device client beside three bare library GETs of the same
// objects, against the simulator. Target: a poll costs at most 1.5x the bare GETs.

#include "device/CTarnvikModel40.h"
#include "tests/support/DevSim.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The simulator outlives both benchmarks: main starts it before they run and stops it afterwards.
// StartDevSim fills g_port, which both benchmarks read.
testsupport::ChildProcess g_sim;
int g_port = 0;

// Opening happens once, ahead of the timed loop, so the figure holds only the cost of Poll.
void BM_ClientPoll(benchmark::State& state) {
    DeviceLinkSettings link;
    link.port = g_port;
    CTarnvikModel40 d(link);
    if (!d.Open("127.0.0.1", 1000, 3, true)) {
        state.SkipWithError("cannot open the simulator");
        return;
    }
    DeviceReading r;
    for (auto _ : state) {
        if (!d.Poll(r)) {
            state.SkipWithError("poll failed");
            break;
        }
        benchmark::DoNotOptimize(r);
    }
}

void BM_BareThreeGets(benchmark::State& state) {
    netsnmp_session s;
    snmp_sess_init(&s);
    s.version = SNMP_VERSION_1;
    // The session struct stores bare pointers into these two strings, so they are named locals
    // that live past snmp_sess_open.
    std::string peer = "udp:127.0.0.1:" + std::to_string(g_port);
    std::string community = "quorden";
    s.peername = peer.data();
    s.community = reinterpret_cast<u_char*>(community.data());
    s.community_len = community.size();
    // net-snmp counts in microseconds, so this is 1 s; with 3 retries it matches the 1000 ms and 3
    // that BM_ClientPoll opens with.
    s.timeout = 1000000;
    s.retries = 3;
    void* h = snmp_sess_open(&s);
    if (!h) {
        state.SkipWithError("cannot open a session");
        return;
    }
    const oid objs[3][14] = {{1, 3, 6, 1, 4, 1, 32473, 1, 1, 1, 1, 0},
                             {1, 3, 6, 1, 4, 1, 32473, 1, 1, 1, 3, 0},
                             {1, 3, 6, 1, 4, 1, 32473, 1, 1, 1, 24, 0}};
    for (auto _ : state) {
        for (const auto& o : objs) {
            netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
            // Rows have room for 14 numbers but hold 12; the length keeps the zero padding out of
            // the request.
            snmp_add_null_var(pdu, o, 12);
            netsnmp_pdu* resp = nullptr;
            if (snmp_sess_synch_response(h, pdu, &resp) != STAT_SUCCESS) {
                state.SkipWithError("GET failed");
                break;
            }
            benchmark::DoNotOptimize(resp->variables);
            // The response belongs to the caller and is freed per GET; the request was handed to
            // the library on sending.
            snmp_free_pdu(resp);
        }
    }
    snmp_sess_close(h);
}

// Wall time is measured because a poll mostly waits for UDP replies, which CPU time would not
// count.
BENCHMARK(BM_ClientPoll)->UseRealTime();
BENCHMARK(BM_BareThreeGets)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!testsupport::StartDevSim(g_sim, g_port, {"--scenario", "club"})) {
        std::fprintf(stderr, "cannot start kalvora-devsim (set KALVORA_BIN_DIR to the folder of built programs)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_sim.Stop();
    return 0;
}

// A running log survives SIGKILL: after each kill the file loads, holds every
// record the recorder had reported, and `info` calls it interrupted.
// KALVORA_KILL_RUNS sets the number of runs (default 24), KALVORA_KILL_SEED
// the seed of the kill moments (default: random, printed for a rerun).

#include "log/LeqFormat.h"
#include "tests/reliability/Recorder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using reliability::RecorderRun;

unsigned EnvNumber(const char* name, unsigned fallback) {
    const char* v = std::getenv(name);
    return v && *v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : fallback;
}

struct KillOutcome {
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds stopFirst{-1};  // >= 0: SIGTERM this long before the kill
    std::size_t printed = 0;
    std::size_t inFile = 0;
    std::string failure;  // empty when every check held
};

KillOutcome Failed(KillOutcome out, std::string why) {
    out.failure = std::move(why);
    return out;
}

// Reads the header's record count as it stands in the file.
bool RawRecordCount(const std::string& file, std::uint32_t& count) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return false;
    std::uint8_t raw[LogHeader::kSize];
    const bool ok = std::fread(raw, 1, sizeof raw, f) == sizeof raw;
    std::fclose(f);
    LogHeader h;
    if (!ok || !DecodeHeader(raw, sizeof raw, h))
        return false;
    count = h.recordCount;
    return true;
}

KillOutcome KillOnce(std::chrono::milliseconds delay, std::chrono::milliseconds stopFirst) {
    KillOutcome out;
    out.delay = delay;
    out.stopFirst = stopFirst;
    RecorderRun run;
    if (!run.StartDevice())
        return Failed(out, "the simulator did not start");
    if (!run.StartRecorder())
        return Failed(out, "the recorder did not start: " + run.recorder.output());
    std::this_thread::sleep_for(delay);
    if (stopFirst.count() >= 0) {
        // Killed while it completes the file.
        run.recorder.Kill(SIGTERM);
        std::this_thread::sleep_for(stopFirst);
    }
    run.recorder.Kill(SIGKILL);
    const int status = run.recorder.Wait(10s);
    if (stopFirst.count() < 0 && (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL))
        return Failed(out, "the recorder ended before the kill: " + run.recorder.output());
    const bool finished = WIFEXITED(status);

    const auto printed = run.Printed();
    out.printed = printed.size();
    const std::string file = run.LogFile();
    CLeqData log;
    bool noData = false;
    const bool loaded = log.Load(file, noData);
    out.inFile = log.records.size();
    if (!loaded && !(noData && printed.empty()))
        return Failed(out, "the file does not load: " + log.getError());
    // The record being written at the kill may or may not have made it.
    if (out.inFile < out.printed || out.inFile > out.printed + 1)
        return Failed(out, "the file holds " + std::to_string(out.inFile) + " records, " +
                             std::to_string(out.printed) + " were reported");
    if (std::string why = reliability::CompareWithPrinted(log.records, printed); !why.empty())
        return Failed(out, why);
    const auto size = std::filesystem::file_size(file);
    if (size != LogHeader::kSize + LogInfoBlock::kSize + out.inFile * LogRecord::kSize)
        return Failed(out, "the file has " + std::to_string(size) + " bytes, not whole records");
    // The header says 0 while the log runs; once completed it counts every record.
    std::uint32_t headerCount = 1;
    if (!RawRecordCount(file, headerCount) || (headerCount != 0 && headerCount != out.inFile) ||
        (finished && headerCount != out.inFile))
        return Failed(out, "the header holds " + std::to_string(headerCount) + " records, the file " +
                               std::to_string(out.inFile));

    std::string info;
    const int code = testsupport::RunCommand({testsupport::BinDir() + "/kalvora-cli", "info", file}, &info);
    if (out.inFile > 0 && headerCount == out.inFile) {
        if (code != 0 || info.find("interrupted") != std::string::npos)
            return Failed(out, "info does not call the completed log complete: " + info);
    } else if (out.inFile > 0) {
        if (code != 0 || info.find("interrupted (the header holds 0 records)") == std::string::npos)
            return Failed(out, "info does not report the interrupted log: " + info);
    } else if (code == 0 || info.find("the logfile contained no data") == std::string::npos) {
        return Failed(out, "info does not report the empty log: " + info);
    }
    return out;
}

TEST(CrashSafety, KilledRecorderLeavesEveryReportedRecord) {
    const unsigned runs = EnvNumber("KALVORA_KILL_RUNS", 24);
    const unsigned seed = EnvNumber("KALVORA_KILL_SEED", std::random_device{}());
    std::printf("kill runs: %u, seed %u (KALVORA_KILL_SEED=%u repeats them)\n", runs, seed, seed);
    std::mt19937 rng(seed);
    // Records come every 10 s: half the kills fall anywhere in the first three
    // records, half close to the moment a record is written; every third run
    // is asked to stop just before the kill.
    std::vector<std::chrono::milliseconds> delays;
    std::vector<std::chrono::milliseconds> stopFirst(runs, std::chrono::milliseconds(-1));
    for (unsigned i = 0; i < runs; ++i) {
        if (i % 3 == 2)
            stopFirst[i] = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 40)(rng));
        if (i % 2 == 0)
            delays.emplace_back(std::uniform_int_distribution<int>(0, 32000)(rng));
        else
            delays.emplace_back(10000 * std::uniform_int_distribution<int>(1, 3)(rng) +
                                std::uniform_int_distribution<int>(-400, 400)(rng));
    }
    // Every run has its own simulator, so they run side by side.
    std::vector<KillOutcome> outcomes(runs);
    std::vector<std::thread> threads;
    const unsigned parallel = EnvNumber("KALVORA_KILL_PARALLEL", 24);
    for (unsigned first = 0; first < runs; first += parallel) {
        for (unsigned i = first; i < runs && i < first + parallel; ++i)
            threads.emplace_back([&, i] { outcomes[i] = KillOnce(delays[i], stopFirst[i]); });
        for (auto& t : threads)
            t.join();
        threads.clear();
    }
    std::size_t checked = 0;
    for (const KillOutcome& o : outcomes) {
        EXPECT_EQ(o.failure, "") << "kill after " << o.delay.count() << " ms"
                                 << (o.stopFirst.count() >= 0 ? " (stop asked " + std::to_string(o.stopFirst.count()) +
                                                                     " ms before)"
                                                               : std::string());
        checked += o.inFile;
    }
    std::printf("records checked after the kills: %zu\n", checked);
}

}  // namespace

#pragma once
// A `kalvora-cli record` run against a simulator of its own, and what it printed.

#include "log/CLeqData.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace reliability {

struct PrintedRecord {
    std::size_t number = 0;
    std::uint32_t elapsed = 0;
};

class RecorderRun {
public:
    // A scratch folder with its own settings folder; nothing is started yet.
    RecorderRun();

    // Starts the simulator (with extra options) on a free loopback port.
    bool StartDevice(const std::vector<std::string>& devsimArgs = {});
    // Starts `kalvora-cli record` against it, optionally through a wrapper
    // command (e.g. prlimit), and waits for its "Log file:" line.
    bool StartRecorder(const std::vector<std::string>& recordArgs = {}, const std::vector<std::string>& wrapper = {},
                       const std::string& output = {});
    // The same without waiting (runs started side by side).
    bool LaunchRecorder(const std::vector<std::string>& recordArgs = {}, const std::vector<std::string>& wrapper = {},
                        const std::string& output = {});
    // Waits until the recorder has printed record `number`.
    bool WaitForRecord(std::size_t number, std::chrono::milliseconds timeout);

    // The record lines printed so far, in order.
    std::vector<PrintedRecord> Printed() const;
    // The file named by the recorder's last "Log file:" line.
    std::string LogFile() const;

    testsupport::TempDir dir;
    testsupport::ChildProcess device;
    testsupport::ChildProcess recorder;
    int port = 0;
};

// Moves this test process (and what it starts) into a network namespace of its
// own with its loopback up, so that a packet filter never touches the machine's
// network. Empty on success, else why the test must skip (it needs root and nft).
std::string EnterOwnNetwork();

// Why the records of a file disagree with what the recorder printed; empty when they agree.
std::string CompareWithPrinted(const std::vector<LogRecord>& records, const std::vector<PrintedRecord>& printed);

}  // namespace reliability

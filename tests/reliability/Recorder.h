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

// Why the records of a file disagree with what the recorder printed; empty when they agree.
std::string CompareWithPrinted(const std::vector<LogRecord>& records, const std::vector<PrintedRecord>& printed);

}  // namespace reliability

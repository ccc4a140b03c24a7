#pragma once
// The start of a bench program's own main(), for the benches that print a
// verdict once every benchmark has run.

#include <benchmark/benchmark.h>

namespace testsupport {

// Runs the benchmarks the command line selects; false on an unknown argument.
inline bool RunBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return true;
}

}  // namespace testsupport

// A reply that arrives a few bytes at a time costs its length, not its length
// squared: the time per byte stays the same from 1 KiB up to the 64 KiB limit.

#include "mail/SMTPReply.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

void FeedInPieces(benchmark::State& state, const std::string& reply, std::size_t piece) {
    for (auto _ : state) {
        CSMTPReplyReader reader;
        for (std::size_t pos = 0; pos < reply.size() && reader.state() == CSMTPReplyReader::State::Incomplete;) {
            std::size_t room = 0;
            char* at = reader.Room(room);
            const std::size_t n = std::min({room, piece, reply.size() - pos});
            std::memcpy(at, reply.data() + pos, n);
            pos += n;
            reader.Took(n);
        }
        benchmark::DoNotOptimize(reader.state());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

// One long line, three bytes per read.
void LongLine(benchmark::State& state) {
    const std::string reply = "250 " + std::string(static_cast<std::size_t>(state.range(0)) - 6, 'x') + "\r\n";
    FeedInPieces(state, reply, 3);
}

// Many "250-" lines, as a server that keeps continuing sends them.
void ContinuationLines(benchmark::State& state) {
    std::string reply;
    while (reply.size() + 20 < static_cast<std::size_t>(state.range(0)))
        reply += "250-still there...\r\n";
    reply += "250 done\r\n";
    FeedInPieces(state, reply, 3);
}

BENCHMARK(LongLine)->RangeMultiplier(4)->Range(1 << 10, 64 << 10);
BENCHMARK(ContinuationLines)->RangeMultiplier(4)->Range(1 << 10, 64 << 10);

}  // namespace

BENCHMARK_MAIN();

// .leq loader, every layout. A log that loads must save and load again to the
// same header, information block and records (compared as bytes, so NaN levels
// count as equal to themselves).

#include "fuzz/FuzzSupport.h"
#include "log/CLeqData.h"

#include <cstring>

namespace {

bool SameRecords(const CLeqData& a, const CLeqData& b) {
    if (a.records.size() != b.records.size())
        return false;
    std::uint8_t x[LogRecord::kSize], y[LogRecord::kSize];
    for (std::size_t i = 0; i < a.records.size(); ++i) {
        EncodeRecord(a.records[i], x);
        EncodeRecord(b.records[i], y);
        if (std::memcmp(x, y, sizeof x) != 0)
            return false;
    }
    return true;
}

bool SameHeader(const LogHeader& a, const LogHeader& b) {
    std::uint8_t x[LogHeader::kSize], y[LogHeader::kSize];
    EncodeHeader(a, x);
    EncodeHeader(b, y);
    return std::memcmp(x, y, sizeof x) == 0;
}

bool SameInfo(const LogInfoBlock& a, const LogInfoBlock& b) {
    static std::uint8_t x[LogInfoBlock::kSize], y[LogInfoBlock::kSize];
    EncodeInfo(a, x);
    EncodeInfo(b, y);
    return std::memcmp(x, y, sizeof x) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    static const std::string in = fuzz::ScratchDir() + "/in.leq";
    static const std::string out = fuzz::ScratchDir() + "/out.leq";
    // One object per role, as the program keeps its logs: slots are reused between loads.
    static CLeqData first, second;
    fuzz::WriteFile(in, data, size);
    bool noData = false;
    if (!first.Load(in, noData)) {
        FUZZ_CHECK(!first.getError().empty());
        FUZZ_CHECK(first.records.empty() || !noData);
        return 0;
    }
    FUZZ_CHECK(first.header.recordCount == first.records.size());
    FUZZ_CHECK(first.records.size() <= size / 24);
    FUZZ_CHECK(first.Save(out));  // works out a British log's period and rolling Leq first
    FUZZ_CHECK(!first.BritishValuesPending());
    bool noData2 = false;
    FUZZ_CHECK(second.Load(out, noData2));
    second.EnsureBritishValues();  // the same values again from the saved records
    FUZZ_CHECK(SameHeader(first.header, second.header));
    FUZZ_CHECK(SameInfo(first.info, second.info));
    FUZZ_CHECK(SameRecords(first, second));
    return 0;
}

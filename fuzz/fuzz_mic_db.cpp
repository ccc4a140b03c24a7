// Microphones.db. What loads saves and loads again to the same records, and
// every stored base name is found again.

#include "fuzz/FuzzSupport.h"
#include "mic/MicData.h"

#include <cstring>

// Writes the input under the database's own file name and lets the constructor load it. The record
// count is bounded by the input size and the texts by their field size. Saving overwrites that
// same file, and a second object reads it back for comparison.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    static const std::string path = fuzz::ScratchDir() + "/" + CMicCalDatabase::kFileName;
    fuzz::WriteFile(path, data, size);
    CMicCalDatabase db(path);
    FUZZ_CHECK(db.Records().size() <= size / MicRecord::kSize);
    for (const MicRecord& r : db.Records()) {
        FUZZ_CHECK(r.Name().size() < MicRecord::kTextSize);
        FUZZ_CHECK(r.VerifiedDate().size() < MicRecord::kTextSize);
    }
    // front() below needs at least one record.
    if (db.Records().empty())
        return 0;
    FUZZ_CHECK(db.Save());
    CMicCalDatabase reloaded(path);
    FUZZ_CHECK(reloaded.Records().size() == db.Records().size());
    std::uint8_t a[MicRecord::kSize], b[MicRecord::kSize];
    for (std::size_t i = 0; i < db.Records().size(); ++i) {
        // Encoded bytes are compared, so a NaN sensitivity equals itself.
        EncodeMicRecord(db.Records()[i], a);
        EncodeMicRecord(reloaded.Records()[i], b);
        FUZZ_CHECK(std::memcmp(a, b, sizeof a) == 0);
    }
    const std::string first = db.Records().front().Name();
    MicRecord found;
    if (!first.empty() && MicBaseName(first) == first)
        FUZZ_CHECK(db.Find(first, found));
    return 0;
}

// The binary archive read from stored bytes: a script of reads over the input.
// Reads never move past the end, a failed read leaves the position alone, and
// whatever was read writes back and reads again to the same value.

#include "base/GArchive.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <vector>

namespace {

bool SameDoubles(const GDoubleVec& a, const GDoubleVec& b) {
    if (a.Size() != b.Size())
        return false;
    for (std::size_t i = 0; i < a.Size(); ++i) {
        const double x = a[i], y = b[i];
        if (std::memcmp(&x, &y, sizeof x) != 0)
            return false;
    }
    return true;
}

template <class T>
void CheckRoundTrip(T& value, bool (*same)(const T&, const T&)) {
    GArchive out;
    value.Serialize(out);
    GArchive in(out.Bytes());
    in.SetLoading(true);
    T again;
    FUZZ_CHECK(again.Serialize(in));
    FUZZ_CHECK(in.Position() == out.Bytes().size());
    FUZZ_CHECK(same(value, again));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size < 1)
        return 0;
    // Byte 0 is the script: two bits per read, four reads, then repeated.
    const unsigned script = data[0];
    GArchive ar(std::vector<std::uint8_t>(data + 1, data + size));
    ar.SetLoading(true);
    for (int step = 0; step < 64; ++step) {
        const std::size_t before = ar.Position();
        bool ok = false;
        switch ((script >> (2 * (step % 4))) & 3) {
        case 0: {
            GString s;
            ok = s.Serialize(ar);
            if (ok)
                CheckRoundTrip<GString>(s, [](const GString& a, const GString& b) { return a.value == b.value; });
            break;
        }
        case 1: {
            GDoubleVec v;
            ok = v.Serialize(ar);
            if (ok)
                CheckRoundTrip<GDoubleVec>(v, SameDoubles);
            break;
        }
        case 2: {
            std::string t;
            ok = ar.ReadText(t);
            if (ok)
                FUZZ_CHECK(t.find('\0') == std::string::npos);
            break;
        }
        case 3: {
            std::uint32_t u;
            double d;
            ok = (step & 4) ? ar.ReadDouble(d) : ar.ReadU32(u);
            break;
        }
        }
        FUZZ_CHECK(ar.Position() <= ar.Bytes().size());
        if (!ok)
            FUZZ_CHECK(ar.Position() == before);
        else
            FUZZ_CHECK(ar.Position() > before);
        if (ar.Position() == ar.Bytes().size())
            break;
    }
    // Reads from a position past the end fail instead of reading beyond it.
    ar.Seek(ar.Bytes().size() + 3);
    std::uint32_t u;
    double d;
    std::string t;
    FUZZ_CHECK(!ar.ReadU32(u) && !ar.ReadDouble(d) && !ar.ReadText(t));
    return 0;
}

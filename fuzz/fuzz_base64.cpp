// Base64 of attachments and AUTH LOGIN: decode(encode(x)) == x for the plain
// and the line-broken form, and the bounded encoder never writes past its
// buffer and agrees with the unbounded one when it succeeds.

#include "fuzz/FuzzSupport.h"
#include "mail/SMTPMessage.h"

#include <memory>
#include <string>

namespace {

// A strict decoder of our own: padding only at the end, no other characters.
bool Decode(const std::string& text, std::string& out) {
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.clear();
    if (text.size() % 4 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        unsigned v = 0;
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            if (c == '=') {
                if (i + 4 != text.size() || k < 2)
                    return false;
                ++pad;
                v <<= 6;
                continue;
            }
            if (pad)
                return false;
            const auto at = kAlphabet.find(c);
            if (at == std::string::npos)
                return false;
            v = (v << 6) | static_cast<unsigned>(at);
        }
        out.push_back(static_cast<char>(v >> 16));
        if (pad < 2)
            out.push_back(static_cast<char>((v >> 8) & 0xFF));
        if (pad < 1)
            out.push_back(static_cast<char>(v & 0xFF));
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::size_t capacity = data[0];  // bounded buffer size, 0..255
    const unsigned char* in = data + 1;
    const std::size_t n = size - 1;
    const std::string original(reinterpret_cast<const char*>(in), n);

    const std::string encoded = CBase64::Encode(in, n);
    FUZZ_CHECK(encoded.size() == (n + 2) / 3 * 4);
    std::string decoded;
    FUZZ_CHECK(Decode(encoded, decoded) && decoded == original);

    const std::string lines = CSMTPAttachment::EncodeLines(in, n);
    std::string joined;
    for (std::size_t at = 0; at < lines.size();) {
        const auto end = lines.find("\r\n", at);
        FUZZ_CHECK(end != std::string::npos);
        FUZZ_CHECK(end - at <= 76);
        joined.append(lines, at, end - at);
        at = end + 2;
    }
    FUZZ_CHECK(joined == encoded);

    // Exactly `capacity` bytes on the heap, so one byte too many is caught.
    std::unique_ptr<char[]> out(new char[capacity ? capacity : 1]);
    const bool fits = CBase64().Encode(in, n, out.get(), capacity);
    FUZZ_CHECK(fits == (capacity > encoded.size()));
    if (fits)
        FUZZ_CHECK(encoded == out.get());
    return 0;
}

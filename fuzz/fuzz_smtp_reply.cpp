// The SMTP reply reader, fed from the input instead of a socket. Byte 0 picks
// the expected code, byte 1 the chunk size the "server" sends at a time; the
// rest is what the server sends. A complete reply is a prefix of what was sent
// and ends where a line without a continuation mark ends; a reply that carries
// the expected code starts with its three digits; no reply grows past the limit.

#include "fuzz/FuzzSupport.h"
#include "mail/SMTPReply.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Feeds `sent` in chunks until the reader is done or the bytes run out.
CSMTPReplyReader::State Feed(CSMTPReplyReader& reader, const std::string& sent, std::size_t chunk) {
    std::size_t pos = 0;
    while (reader.state() == CSMTPReplyReader::State::Incomplete && pos < sent.size()) {
        std::size_t room = 0;
        char* at = reader.Room(room);
        FUZZ_CHECK(room > 0);
        const std::size_t n = std::min({room, chunk, sent.size() - pos});
        std::memcpy(at, sent.data() + pos, n);
        pos += n;
        reader.Took(n);
    }
    FUZZ_CHECK(reader.ReceivedSize() == pos);
    return reader.state();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size < 2)
        return 0;
    static const int kCodes[] = {220, 221, 235, 250, 334, 354};
    const int expected = kCodes[data[0] % (sizeof kCodes / sizeof kCodes[0])];
    const std::size_t chunk = 1 + data[1] % 64;
    const std::string sent(reinterpret_cast<const char*>(data + 2), size - 2);

    // A small limit so that long inputs reach it too.
    CSMTPReplyReader c("\r\n", 256, 4096, 1024);
    switch (Feed(c, sent, chunk)) {
    case CSMTPReplyReader::State::Complete: {
        const std::string reply = c.Reply();
        FUZZ_CHECK(sent.compare(0, c.ReceivedSize(), c.Received()) == 0);
        FUZZ_CHECK(sent.find("\r\n") != std::string::npos);
        FUZZ_CHECK(sent.find("\r\n") + 2 <= c.ReceivedSize());
        if (CSMTPReplyReader::Code(reply) == expected)
            FUZZ_CHECK(sent.substr(0, 3) == std::to_string(expected));
        break;
    }
    case CSMTPReplyReader::State::TooLong:
        FUZZ_CHECK(c.ReceivedSize() == 1024);
        break;
    case CSMTPReplyReader::State::Incomplete:
        FUZZ_CHECK(c.ReceivedSize() == sent.size() && sent.size() < 1024);
        break;
    }
    // The same bytes through a longer terminator and a tiny growing buffer: the
    // reply ends with the first line that has no continuation mark.
    CSMTPReplyReader d("\r\n.\r\n", 2, 3);
    if (Feed(d, sent, chunk) == CSMTPReplyReader::State::Complete) {
        const std::string text = d.Received();
        FUZZ_CHECK(sent.compare(0, text.size(), text) == 0);
        std::size_t lineStart = 0;
        for (;;) {
            const std::size_t end = text.find("\r\n.\r\n", lineStart);
            FUZZ_CHECK(end != std::string::npos);
            if (end - lineStart < 4 || text[lineStart + 3] != '-') {
                // The piece that completed the reply starts before this line's end.
                FUZZ_CHECK(text.size() - (end + 5) < chunk);
                break;
            }
            lineStart = end + 5;
        }
    }
    return 0;
}

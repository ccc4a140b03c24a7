// The SMTP reply reader, fed from the input instead of a socket. Byte 0 picks
// the expected code, byte 1 the chunk size the "server" sends at a time; the
// rest is what the server sends. A reply that is accepted carries the expected
// code in its first three digits and is a prefix of what was sent.

#include "fuzz/FuzzSupport.h"
#include "mail/SMTP.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

class FedConnection : public CSMTPConnection {
public:
    FedConnection(const unsigned char* data, std::size_t size, std::size_t chunk)
        : m_data(data), m_size(size), m_chunk(chunk) {
        SetReplyTimeout(1000);
        SetPollInterval(1);
    }
    bool Read(int expected) { return ReadCommandResponse(expected); }
    bool ReadData(int expected, std::string& reply) { return ReadResponse(reply, "\r\n.\r\n", expected, 2, 3); }

protected:
    long ReceiveSome(char* buffer, std::size_t capacity) override {
        if (m_pos == m_size)
            return -2;
        const std::size_t n = std::min({capacity, m_chunk, m_size - m_pos});
        std::memcpy(buffer, m_data + m_pos, n);
        m_pos += n;
        return static_cast<long>(n);
    }

private:
    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_chunk;
    std::size_t m_pos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size < 2)
        return 0;
    static const int kCodes[] = {220, 221, 235, 250, 334, 354};
    const int expected = kCodes[data[0] % (sizeof kCodes / sizeof kCodes[0])];
    const std::size_t chunk = 1 + data[1] % 64;
    const std::string sent(reinterpret_cast<const char*>(data + 2), size - 2);

    FedConnection c(data + 2, size - 2, chunk);
    if (c.Read(expected)) {
        FUZZ_CHECK(c.LastReplyCode() == expected);
        FUZZ_CHECK(sent.size() >= 3 && std::to_string(expected) == sent.substr(0, 3));
        FUZZ_CHECK(sent.find("\r\n") != std::string::npos);
    } else {
        FUZZ_CHECK(!c.LastError().empty());
        FUZZ_CHECK(sent.compare(0, c.LastResponse().size(), c.LastResponse()) == 0 ||
                   c.LastReplyCode() != 0);
    }
    // The same bytes through a longer terminator and a tiny growing buffer.
    FedConnection d(data + 2, size - 2, chunk);
    std::string reply;
    if (d.ReadData(expected, reply))
        FUZZ_CHECK(sent.compare(0, reply.size(), reply) == 0);
    return 0;
}

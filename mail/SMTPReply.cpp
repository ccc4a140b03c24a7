/*
 * Gathers one SMTP reply in a growing buffer. The caller writes at the place Room() returns and
 * reports the byte count to Took(), which searches for line ends and settles the state; once that
 * is no longer Incomplete, further bytes are ignored. Ask Room() again before each write, because
 * Took() may move the buffer.
 */
#include "mail/SMTPReply.h"

#include <algorithm>
#include <string_view>

CSMTPReplyReader::CSMTPReplyReader(std::string terminator, std::size_t initialCapacity, std::size_t growth,
                                   std::size_t maxBytes)
    : m_terminator(terminator.empty() ? std::string("\r\n") : std::move(terminator)),
      m_growth(std::max<std::size_t>(growth, 1)),
      m_maxBytes(maxBytes),
      m_buffer(std::max<std::size_t>(initialCapacity, 2)) {}

char* CSMTPReplyReader::Room(std::size_t& capacity) {
    capacity = 0;
    if (m_state != State::Incomplete)
        return m_buffer.data() + m_received;
    // One byte stays free, and the reply never grows past its limit.
    capacity = std::min(m_buffer.size() - m_received - 1, m_maxBytes - m_received);
    return m_buffer.data() + m_received;
}

CSMTPReplyReader::State CSMTPReplyReader::Took(std::size_t n) {
    if (m_state != State::Incomplete || n == 0)
        return m_state;
    m_received += n;
    // Keeps at least one writable byte besides the spare one, so Room() gives 0 only at the limit
    // or after the end.
    if (m_received + 1 >= m_buffer.size())
        m_buffer.resize(m_buffer.size() + m_growth);
    const std::size_t overlap = m_terminator.size() - 1;  // a terminator split over two pieces
    for (;;) {
        // Steps back one byte less than the terminator, so a "\r" that ended the last piece is
        // matched with the "\n" opening this one.
        const std::size_t from = m_lineStart + (m_searched > overlap ? m_searched - overlap : 0);
        const std::string_view rest(m_buffer.data() + from, m_received - from);
        const std::size_t at = rest.find(m_terminator);
        if (at == std::string_view::npos) {
            m_searched = m_received - m_lineStart;
            break;
        }
        const std::size_t lineLength = from + at - m_lineStart;
        // The length test comes first so that index 3 lies within the line.
        if (lineLength < 4 || m_buffer[m_lineStart + 3] != '-')
            return m_state = State::Complete;
        m_lineStart = from + at + m_terminator.size();
        m_searched = 0;
    }
    // Tested after the search, so a reply that ends exactly at the limit is still Complete.
    if (m_received >= m_maxBytes)
        m_state = State::TooLong;
    return m_state;
}

std::string CSMTPReplyReader::Reply() const {
    return std::string(m_buffer.data(), m_received >= 2 ? m_received - 2 : 0);
}

int CSMTPReplyReader::Code(const std::string& reply) {
    int code = 0;
    for (std::size_t i = 0; i < 3 && i < reply.size(); ++i) {
        if (reply[i] < '0' || reply[i] > '9')
            return 0;
        code = code * 10 + (reply[i] - '0');
    }
    return code;
}

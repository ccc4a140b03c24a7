#pragma once
// One SMTP reply gathered from the pieces a server sends.

#include <cstddef>
#include <string>
#include <vector>

// The reply is complete at the first whole line that does not continue ("250-"
// continues). Every byte is searched once, however small the pieces, and a
// reply may hold at most a fixed number of bytes.
class CSMTPReplyReader {
public:
    static constexpr std::size_t kMaxReplyBytes = 64 * 1024;
    enum class State { Incomplete, Complete, TooLong };

    explicit CSMTPReplyReader(std::string terminator = "\r\n", std::size_t initialCapacity = 256,
                              std::size_t growth = 4096, std::size_t maxBytes = kMaxReplyBytes);

    // Where the next piece goes; `capacity` gets how much of it fits (0 once
    // the reply is complete or too long).
    char* Room(std::size_t& capacity);
    // Takes the `n` bytes just written at Room().
    State Took(std::size_t n);
    State state() const { return m_state; }

    // Everything received so far, including bytes after the reply's end that
    // came with its last piece.
    std::string Received() const { return std::string(m_buffer.data(), m_received); }
    std::size_t ReceivedSize() const { return m_received; }
    // The received text without its last two characters (the final line end).
    std::string Reply() const;

    // The decimal number in the first three characters; 0 when they are not all digits.
    static int Code(const std::string& reply);

private:
    std::string m_terminator;
    std::size_t m_growth;
    std::size_t m_maxBytes;
    std::vector<char> m_buffer;
    std::size_t m_received = 0;
    std::size_t m_lineStart = 0;  // where the line under way begins
    std::size_t m_searched = 0;   // bytes from m_lineStart on already searched for the terminator
    State m_state = State::Incomplete;
};

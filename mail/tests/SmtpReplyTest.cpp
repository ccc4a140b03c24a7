// The reply reader without a socket: where a reply ends, and its size limit.

#include "mail/SMTPReply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using State = CSMTPReplyReader::State;

// Each piece goes in as far as the reader has room, as a socket read would.
State Feed(CSMTPReplyReader& reader, const std::vector<std::string>& pieces) {
    for (const std::string& piece : pieces)
        for (std::size_t pos = 0; pos < piece.size();) {
            std::size_t room = 0;
            char* at = reader.Room(room);
            // A full reader offers no room. Without this return n would be 0, pos would stand
            // still and the loop would never end.
            if (room == 0)
                return reader.state();
            const std::size_t n = std::min(room, piece.size() - pos);
            std::memcpy(at, piece.data() + pos, n);
            pos += n;
            reader.Took(n);
        }
    return reader.state();
}

TEST(SmtpReply, EndsAtTheFirstLineWithoutContinuation) {
    struct Case {
        std::vector<std::string> pieces;
        State state;
        std::string reply;
    } cases[] = {
        {{"220 ok\r\n"}, State::Complete, "220 ok"},
        {{"220 o", "k\r", "\n"}, State::Complete, "220 ok"},
        {{"250-a\r\n250-b\r\n250 c\r\n"}, State::Complete, "250-a\r\n250-b\r\n250 c"},
        {{"250-a\r", "\n250-b\r\n2", "50 c\r", "\n"}, State::Complete, "250-a\r\n250-b\r\n250 c"},
        {{"250-a\r\n", "250-b\r\n"}, State::Incomplete, ""},
        {{"220 no line end"}, State::Incomplete, ""},
        {{"22\r\n"}, State::Complete, "22"},  // too short to continue
        // Whatever came with the last piece belongs to this reply.
        {{"250-a\r\n250 b\r\n221 bye\r\n"}, State::Complete, "250-a\r\n250 b\r\n221 bye"},
    };
    // A new reader for each case, so no bytes carry over from the one before.
    for (const Case& c : cases) {
        CSMTPReplyReader reader;
        EXPECT_EQ(Feed(reader, c.pieces), c.state) << c.pieces.front();
        if (c.state == State::Complete) {
            EXPECT_EQ(reader.Reply(), c.reply);
        }
    }
}

TEST(SmtpReply, HoldsAtMost64KiB) {
    const std::size_t limit = CSMTPReplyReader::kMaxReplyBytes;
    EXPECT_EQ(limit, 65536u);
    // Four bytes of code and blank, 65530 of x and two of line end make 65536, exactly the limit.
    const std::string fits = "220 " + std::string(limit - 6, 'x') + "\r\n";
    // The same reply in single bytes, in pieces of 1000 (65 of them and a last one of 536) and in
    // one go.
    for (std::size_t piece : {std::size_t{1}, std::size_t{1000}, limit}) {
        CSMTPReplyReader reader;
        std::vector<std::string> pieces;
        for (std::size_t at = 0; at < fits.size(); at += piece)
            pieces.push_back(fits.substr(at, piece));
        EXPECT_EQ(Feed(reader, pieces), State::Complete) << piece;
        // Reply leaves out the final CR LF: 65536 - 2 = 65534.
        EXPECT_EQ(reader.Reply().size(), limit - 2);
    }
    CSMTPReplyReader reader;
    // 65540 bytes without a line end: the reader takes 65536, then Feed stops on zero room and
    // four bytes stay behind.
    EXPECT_EQ(Feed(reader, {"220 " + std::string(limit, 'x')}), State::TooLong);
    EXPECT_EQ(reader.ReceivedSize(), limit);
    // Starts at 1 so that the zero below has to come from Room.
    std::size_t room = 1;
    reader.Room(room);
    EXPECT_EQ(room, 0u);
}

TEST(SmtpReply, CodeIsTheFirstThreeDigits) {
    EXPECT_EQ(CSMTPReplyReader::Code("250 ok"), 250);
    // A non-digit among the first three characters gives 0, as does a text too short to hold a
    // code.
    EXPECT_EQ(CSMTPReplyReader::Code("2x0 ok"), 0);
    EXPECT_EQ(CSMTPReplyReader::Code(""), 0);
}

}  // namespace

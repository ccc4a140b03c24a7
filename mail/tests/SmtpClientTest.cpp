/*
 * Checks the SMTP client in two halves. The first builds messages, encodings and attachments
 * without a connection. The second connects over loopback to a FakeSmtpServer, whose script pairs
 * the client line to wait for with the reply to send, and compares the client's results with the
 * lines that Finish() returns. Finish() joins a server thread that reads until the client closes,
 * so it comes after Disconnect() or a failed Connect(). Short time-outs keep the dialogues that
 * must fail from slowing the run.
 */
#include "mail/SMTP.h"
#include "mail/tests/FakeSmtpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

namespace {

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Reduces each line to its first word, which drops the varying host name after EHLO. In a line
// without a blank, such as "QUIT", find() gives npos and the whole line is kept.
std::vector<std::string> Verbs(const std::vector<std::string>& lines) {
    std::vector<std::string> v;
    for (const std::string& l : lines)
        v.push_back(l.substr(0, l.find(' ')));
    return v;
}

// ---- message building --------------------------------------------------------

TEST(SmtpMessage, HeaderListsToAndCcButNeverBcc) {
    CSMTPMessage m;
    m.from = CSMTPAddress("logger@example.se", "Kalvora");
    m.subject = "Log";
    m.AddRecipient(CSMTPAddress("anna@example.se", "Anna"));
    m.AddRecipient(CSMTPAddress("bo@example.se"));
    // An unknown recipient kind is refused with -1, and the header compared below must not contain
    // the address.
    EXPECT_EQ(m.AddRecipient(CSMTPAddress("x@example.se"), 3), -1);
    std::string h = m.BuildHeader();
    // Compared only up to "Date: ", because what follows depends on the clock.
    EXPECT_TRUE(StartsWith(h, "From: Kalvora <logger@example.se>\r\nTo: Anna <anna@example.se>,bo@example.se\r\n"
                              "Subject: Log\r\nDate: "));
    EXPECT_EQ(h.find("Cc:"), std::string::npos);
    EXPECT_EQ(h.find("Reply-To:"), std::string::npos);
    EXPECT_NE(h.find("\r\nX-Mailer: CSMTPConnection v1.3\r\n"), std::string::npos);
    EXPECT_TRUE(h.ends_with("MIME-Version: 1.0\r\nContent-type: text/plain; charset=US-ASCII\r\n\r\n"));

    m.AddRecipient(CSMTPAddress("cc@example.se"), CSMTPMessage::Cc);
    m.AddRecipient(CSMTPAddress("hidden@example.se"), CSMTPMessage::Bcc);
    m.replyTo = CSMTPAddress("reply@example.se");
    // An attachment without data is enough to turn the content type from text/plain into
    // multipart/mixed.
    CSMTPAttachment a;
    m.AddAttachment(&a);
    h = m.BuildHeader();
    EXPECT_NE(h.find("\r\nTo: Anna <anna@example.se>,bo@example.se\r\nCc: cc@example.se\r\nSubject: Log\r\n"),
              std::string::npos);
    EXPECT_EQ(h.find("hidden"), std::string::npos);
    EXPECT_NE(h.find("\r\nReply-To: reply@example.se\r\n"), std::string::npos);
    EXPECT_TRUE(h.ends_with("MIME-Version: 1.0\r\nContent-type: multipart/mixed; boundary=\"#BOUNDARY#\"\r\n\r\n"));
    // The hidden recipient is still stored, as it has to be for delivery; only the header leaves
    // it out.
    EXPECT_EQ(m.GetRecipientCount(CSMTPMessage::Bcc), 1);
    // An unknown kind gives an empty address rather than a failure.
    EXPECT_EQ(m.GetRecipient(0, 7).address, "");
}

TEST(SmtpMessage, HeaderValuesCannotAddLines) {
    CSMTPMessage m;
    m.from = CSMTPAddress("a@b.se");
    m.subject = "Hi\r\nBcc: victim@example.se";
    // The line break is part of the search: the words may stay inside the subject, but at the
    // start of a line they would become a header of their own.
    EXPECT_EQ(m.BuildHeader().find("\r\nBcc:"), std::string::npos);
}

TEST(SmtpMessage, DateCarriesTheLocalZoneOffset) {
    // Both times are 09:30 UTC, the second one 5 s later. Stockholm is checked in winter and
    // summer, and the other two zones have half-hour offsets, one of them negative: 09:30 less
    // 3:30 is 06:00.
    struct Case {
        const char* tz;
        std::int64_t t;
        const char* expected;
    } cases[] = {
        {"Europe/Stockholm", 1766050200, "Thu, 18 Dec 2025 10:30:00 +0100"},
        {"Europe/Stockholm", 1751362205, "Tue, 01 Jul 2025 11:30:05 +0200"},
        {"Asia/Kolkata", 1766050200, "Thu, 18 Dec 2025 15:00:00 +0530"},
        {"America/St_Johns", 1766050200, "Thu, 18 Dec 2025 06:00:00 -0330"},
    };
    for (const Case& c : cases) {
        testsupport::ScopedTimeZone zone(c.tz);
        EXPECT_EQ(CSMTPMessage::DateHeader(c.t), c.expected) << c.tz;
    }
}

// In SMTP a line holding a single dot ends the message, so a dot that opens a line is doubled and
// the receiver removes it again. The dot inside "a.b" needs nothing.
TEST(SmtpMessage, DotStuffingDoublesLeadingDotsOnly) {
    CSMTPMessage m;
    m.SetBody(".\r\nsecond\r\n.third\r\na.b\r\n");
    EXPECT_EQ(m.Body(), "..\r\nsecond\r\n..third\r\na.b\r\n");
    EXPECT_EQ(m.WireBody(), m.Body());  // plain ASCII goes out as it is
}

TEST(SmtpMessage, QuotedPrintableKeepsWhatIsDeclared) {
    // The equals sign is the escape character and must itself be escaped. A blank or tab at a
    // line's end is encoded because mail servers may strip it. Eighty characters are split after
    // 75, so that the "=" of the soft break makes a line of 76. The dot case stays as it is, since
    // dot-stuffing is a separate step.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a=b", "a=3Db"},
        {"end \r\nnext\t", "end=20\r\nnext=09"},
        {"R\xe5" "dhus", "R=E5dhus"},
        {std::string(80, 'x'), std::string(75, 'x') + "=\r\n" + std::string(5, 'x')},
        {".dot\r\n", ".dot\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSMTPMessage::QuotedPrintable(c.in), c.out) << c.in;

    CSMTPMessage m;
    // One byte above 127 switches the whole body to quoted-printable and windows-1252. The wire
    // form needs both steps: the leading dot doubled and \xe5 written as =E5.
    m.SetBody(".dot \xe5\r\n");
    EXPECT_TRUE(m.BodyIsQuotedPrintable());
    EXPECT_EQ(m.BodyCharset(), "windows-1252");
    EXPECT_EQ(m.WireBody(), "..dot =E5\r\n");
    EXPECT_NE(m.BuildHeader().find("charset=windows-1252\r\nContent-Transfer-Encoding: quoted-printable\r\n"),
              std::string::npos);
}

TEST(SmtpBase64, AttachmentLinesAndTheExtraLineEnd) {
    auto bytes = [](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += static_cast<char>(i * 7);
        return s;
    };
    auto enc = [](const std::string& s) {
        return CSMTPAttachment::EncodeLines(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    };
    EXPECT_EQ(enc("Man"), "TWFu\r\n");
    EXPECT_EQ(enc("M"), "TQ==\r\n");
    EXPECT_EQ(enc(""), "");
    // 57 bytes give 57 / 3 * 4 = 76 characters, exactly one full line. When the data ends on a
    // full line, a second line end follows, hence 76 + 4.
    const std::string e57 = enc(bytes(57));
    EXPECT_EQ(e57.size(), 76u + 4u);
    EXPECT_TRUE(e57.ends_with("\r\n\r\n"));
    EXPECT_EQ(e57.find("\r\n"), 76u);
    // One byte more starts a second line of four characters, "==" included, and that short line
    // gets a single line end.
    const std::string e58 = enc(bytes(58));
    EXPECT_EQ(e58.substr(76, 2), "\r\n");
    EXPECT_TRUE(e58.ends_with("==\r\n"));
    EXPECT_EQ(e58.size(), 76u + 2 + 4 + 2);
    // Two full lines of 76 + 2 each, plus the extra line end.
    EXPECT_EQ(enc(bytes(114)).size(), 2 * 78u + 2);

    CBase64 b64;
    // Five bytes encode to 8 characters, and the closing zero makes 9. A size of 8 must therefore
    // be refused.
    char out[9];
    EXPECT_TRUE(b64.Encode(reinterpret_cast<const unsigned char*>("user:"), 5, out, sizeof out));
    EXPECT_STREQ(out, "dXNlcjo=");
    EXPECT_FALSE(b64.Encode(reinterpret_cast<const unsigned char*>("user:"), 5, out, 8));  // no room for the zero
}

TEST(SmtpAttachment, LoadFileNamesTheFileAndForgetsOldData) {
    testsupport::TempDir dir;
    // The temporary stream is closed at the end of this statement, so the three bytes are in the
    // file before it is loaded.
    std::ofstream(dir.file("Event 1.leq"), std::ios::binary) << "abc";
    CSMTPAttachment a;
    ASSERT_TRUE(a.LoadFile(dir.file("Event 1.leq")));
    EXPECT_EQ(a.Name(), "Event 1.leq");
    EXPECT_EQ(a.FileName(), "Event 1.leq");
    EXPECT_EQ(a.EncodedData(), "YWJj\r\n");
    // A failed load also drops what the earlier one stored, so old data cannot be mailed under a
    // new name.
    EXPECT_FALSE(a.LoadFile(dir.file("missing.leq")));
    EXPECT_EQ(a.EncodedLength(), 0u);
}

TEST(SmtpConnection, CredentialsComeInPairs) {
    // Both or neither: null counts as empty, and one half without the other is refused.
    struct Case {
        const char *user, *password;
        bool accepted;
    } cases[] = {
        {nullptr, nullptr, true}, {"", "", true}, {"u", "p", true},
        {"u", "", false},         {"u", nullptr, false}, {"", "p", false},
    };
    for (const Case& c : cases) {
        CSMTPConnection conn;
        EXPECT_EQ(conn.SetCredentials(c.user, c.password), c.accepted)
            << (c.user ? c.user : "null") << "/" << (c.password ? c.password : "null");
    }
}

// ---- the dialogue, against a scripted server ----------------------------------

const FakeStep kGreeting{"", {"220 fake ready\r\n"}};
const FakeStep kQuit{"QUIT", {"221 bye\r\n"}};

// One way of cutting up the greeting or the EHLO reply, with the extensions the client must read
// from it. The first line of the EHLO reply is not an extension, so a one-line reply leaves the
// list empty.
struct ReplyShape {
    const char* name;
    FakeStep greeting;
    FakeStep ehlo;
    std::vector<std::string> extensions;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const ReplyShape& s, std::ostream* os) { *os << s.name; }

class ReplyShapes : public ::testing::TestWithParam<ReplyShape> {};

TEST_P(ReplyShapes, AreReadWholeAndKeepTheDialogueInStep) {
    const ReplyShape& s = GetParam();
    FakeSmtpServer server({s.greeting, s.ehlo, kQuit});
    CSMTPConnection conn;
    // The slowest shape sends four pieces 80 ms apart, about 320 ms in all, which fits well within
    // this time-out.
    conn.SetReplyTimeout(1000);
    conn.SetPollInterval(50);
    ASSERT_TRUE(conn.Connect("127.0.0.1", server.port())) << conn.LastError();
    EXPECT_EQ(conn.Extensions(), s.extensions);
    EXPECT_TRUE(conn.Disconnect());  // the QUIT reply is not mistaken for a rest of EHLO's
    EXPECT_EQ(Verbs(server.Finish()), (std::vector<std::string>{"EHLO", "QUIT"}));
}

// The last argument turns each shape's name into part of the test name, where GoogleTest allows
// only letters, digits and underscores; a new name must keep to that.
INSTANTIATE_TEST_SUITE_P(
    Fake, ReplyShapes,
    ::testing::Values(
        ReplyShape{"SplitOverReads", {"", {"22", "0 fa", "ke\r", "\n"}, 80}, {"EHLO", {"250 ok\r\n"}}, {}},
        ReplyShape{"LongerThanTheStartBuffer", kGreeting,
                   {"EHLO", {"250 " + std::string(5000, 'x') + "\r\n"}}, {}},
        ReplyShape{"MultiLineInOnePiece", kGreeting,
                   {"EHLO", {"250-fake\r\n250-SIZE 1000\r\n250 HELP\r\n"}}, {"SIZE 1000", "HELP"}},
        ReplyShape{"MultiLineInPieces", kGreeting,
                   {"EHLO", {"250-fake\r\n", "250-SIZE 1000\r", "\n250 HELP\r\n"}, 80}, {"SIZE 1000", "HELP"}}),
    [](const auto& p) { return std::string(p.param.name); });

// The fake server pauses before each chunk, so one byte per chunk lets gapMs set the pace of
// single bytes.
std::vector<std::string> OneByteEach(const std::string& text) {
    std::vector<std::string> bytes;
    for (char c : text)
        bytes.emplace_back(1, c);
    return bytes;
}

// `lines` continuation lines (3 s at 100 ms each), then the last line.
std::vector<std::string> ContinuedForEver(std::size_t lines) {
    std::vector<std::string> chunks(lines, "220-still there\r\n");
    chunks.push_back("220 at last\r\n");
    return chunks;
}

// Every reply must be whole within the time-out, however the server trickles it.
TEST(SmtpConnection, EveryReplyHasADeadline) {
    // The limit is 400 ms for the whole reply, not for each piece. "220 slow\r\n" has 10 bytes: at
    // 150 ms each it takes 1.5 s and fails, at 20 ms each about 200 ms and passes. The error tells
    // a server that sent nothing from one that began and did not finish.
    struct Case {
        const char* name;
        FakeStep greeting;
        const char* error;  // empty: the session opens
    } cases[] = {
        {"silent", {"", {}}, "The mail server did not answer in time."},
        {"a 220- line each 100 ms", {"", ContinuedForEver(30), 100}, "The mail server did not finish its reply in time."},
        {"a byte each 150 ms", {"", OneByteEach("220 slow\r\n"), 150},
         "The mail server did not finish its reply in time."},
        {"a byte each 20 ms", {"", OneByteEach("220 slow\r\n"), 20}, ""},
    };
    for (const Case& c : cases) {
        FakeSmtpServer server({c.greeting, {"EHLO", {"250 ok\r\n"}}, kQuit});
        CSMTPConnection conn;
        conn.SetReplyTimeout(400);
        conn.SetPollInterval(50);
        const auto t0 = std::chrono::steady_clock::now();
        const bool opened = conn.Connect("127.0.0.1", server.port());
        // The greeting's deadline and the unanswered QUIT's; far less than the trickle would take.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2000)) << c.name;
        // An empty error text means success, so `!*c.error` is true just for the last row.
        EXPECT_EQ(opened, !*c.error) << c.name;
        EXPECT_EQ(conn.LastError(), c.error) << c.name;
        if (opened) {
            EXPECT_TRUE(conn.Disconnect());
        } else {
            EXPECT_FALSE(conn.IsConnected());
            EXPECT_FALSE(conn.Disconnect()) << c.name;  // nothing left to close
        }
    }
}

TEST(SmtpConnection, AReplyLongerThan64KiBIsRefused) {
    std::vector<std::string> line(50, std::string(1 << 20, 'x'));  // one 50-MB line
    // The line starts like a good greeting, so its length is the only reason to refuse it.
    line.insert(line.begin(), "220 ");
    line.push_back("\r\n");
    FakeSmtpServer server({{"", line}, {"EHLO", {"250 ok\r\n"}}, kQuit});
    CSMTPConnection conn;
    conn.SetReplyTimeout(2000);
    conn.SetPollInterval(50);
    EXPECT_FALSE(conn.Connect("127.0.0.1", server.port()));
    EXPECT_EQ(conn.LastError(), "The mail server's reply is longer than 64 KiB.");
    // 64 * 1024: reading stops at the limit however much the server still wants to send, and what
    // was received is kept.
    EXPECT_EQ(conn.LastResponse().size(), 65536u);
    EXPECT_FALSE(conn.IsConnected());
}

TEST(SmtpConnection, AGreetingOtherThan220EndsWithQuit) {
    FakeSmtpServer server({{"", {"554 go away\r\n"}}, kQuit});
    CSMTPConnection conn;
    EXPECT_FALSE(conn.Connect("127.0.0.1", server.port()));
    EXPECT_FALSE(conn.IsConnected());
    EXPECT_EQ(conn.LastResponse(), "554 go away");
    // No EHLO goes out after the refusal, only the QUIT.
    EXPECT_EQ(Verbs(server.Finish()), std::vector<std::string>{"QUIT"});
    // Read after Finish(), because only then has the server's thread surely seen the client close.
    EXPECT_TRUE(server.peerClosed());
}

TEST(SmtpConnection, FallsBackToHeloWhenEhloIsRefused) {
    FakeSmtpServer server({kGreeting, {"EHLO", {"502 command not implemented\r\n"}}, {"HELO", {"250 hi\r\n"}}, kQuit});
    CSMTPConnection conn;
    ASSERT_TRUE(conn.Connect("127.0.0.1", server.port())) << conn.LastError();
    EXPECT_TRUE(conn.Disconnect());
    EXPECT_EQ(Verbs(server.Finish()), (std::vector<std::string>{"EHLO", "HELO", "QUIT"}));
}

TEST(SmtpConnection, RefusedLoginNamesNoSecret) {
    // Each step answers the line the client must send next, so a login that left out or changed a
    // line would not get as far as the 535.
    FakeSmtpServer server({kGreeting, {"EHLO", {"250-fake\r\n250 AUTH LOGIN\r\n"}}, {"AUTH LOGIN", {"334 VXNlcm5hbWU6\r\n"}},
                           {"dXNlcg==", {"334 UGFzc3dvcmQ6\r\n"}}, {"czNjcmV0", {"535 bad credentials\r\n"}}, kQuit});
    CSMTPConnection conn;
    ASSERT_TRUE(conn.SetCredentials("user", "s3cret"));
    conn.SetTls(SmtpTlsMode::Never, false);  // the server offers no TLS
    EXPECT_FALSE(conn.Connect("127.0.0.1", server.port()));
    EXPECT_EQ(conn.LastReplyCode(), 535);
    EXPECT_EQ(conn.LastError().find("s3cret"), std::string::npos);
    // The line sent in the password step must not be quoted in the error either, while the
    // server's code 535 must be.
    EXPECT_EQ(conn.LastError().find("czNjcmV0"), std::string::npos);
    EXPECT_NE(conn.LastError().find("535"), std::string::npos);
    const auto lines = server.Finish();
    // The first line is compared with itself because the name after EHLO varies; the rest must
    // match exactly and in order.
    EXPECT_EQ(lines, (std::vector<std::string>{lines[0], "AUTH LOGIN", "dXNlcg==", "czNjcmV0", "QUIT"}));
}

// A password goes out in clear only when TLS is switched off.
TEST(SmtpConnection, CredentialsWaitForTlsUnlessItIsSwitchedOff) {
    const std::vector<FakeStep> script = {kGreeting, {"EHLO", {"250-fake\r\n250 AUTH LOGIN\r\n"}},
                                          {"AUTH LOGIN", {"334 VXNlcm5hbWU6\r\n"}}, {"dXNlcg==", {"334 UGFzc3dvcmQ6\r\n"}},
                                          {"czNjcmV0", {"235 welcome\r\n"}}, kQuit};
    {
        // The script stands at AUTH LOGIN when the client gives up, so the fake server records the
        // QUIT but passes over it.
        FakeSmtpServer server(script);
        CSMTPConnection conn;
        conn.SetReplyTimeout(500);  // the script does not answer this QUIT
        conn.SetCredentials("user", "s3cret");  // STARTTLS when offered, the default
        EXPECT_FALSE(conn.Connect("127.0.0.1", server.port()));
        EXPECT_EQ(conn.LastError(), "the server offers no TLS; the password is not sent");
        EXPECT_EQ(Verbs(server.Finish()), (std::vector<std::string>{"EHLO", "QUIT"}));
    }
    // The same script again: only the TLS mode differs, and now the dialogue runs to its end.
    FakeSmtpServer server(script);
    CSMTPConnection conn;
    conn.SetCredentials("user", "s3cret");
    conn.SetTls(SmtpTlsMode::Never, false);
    EXPECT_TRUE(conn.Connect("127.0.0.1", server.port())) << conn.LastError();
    EXPECT_TRUE(conn.Disconnect());
    EXPECT_EQ(Verbs(server.Finish()), (std::vector<std::string>{"EHLO", "AUTH", "dXNlcg==", "czNjcmV0", "QUIT"}));
}

// A server's script with the client's TLS settings, for which the connection must fail before the
// login begins.
struct TlsRefusal {
    const char* name;
    std::vector<FakeStep> script;
    SmtpTlsMode mode;
    bool requireTls;
};

void PrintTo(const TlsRefusal& c, std::ostream* os) { *os << c.name; }

class NoCredentialsWithoutTls : public ::testing::TestWithParam<TlsRefusal> {};

TEST_P(NoCredentialsWithoutTls, WhenTlsWasOfferedOrRequired) {
    const TlsRefusal& c = GetParam();
    FakeSmtpServer server(c.script);
    CSMTPConnection conn;
    conn.SetReplyTimeout(1000);
    conn.SetPollInterval(50);
    conn.SetCredentials("user", "s3cret");
    conn.SetTls(c.mode, c.requireTls);
    EXPECT_FALSE(conn.Connect("127.0.0.1", server.port()));
    EXPECT_FALSE(conn.LastError().empty());
    EXPECT_FALSE(conn.IsConnected());
    // Finish() also returns when the client never connected, as may happen for the empty script.
    // The user name and password lines are looked for as well as AUTH, so sending them in some
    // other way fails too.
    for (const std::string& line : server.Finish())
        EXPECT_FALSE(StartsWith(line, "AUTH") || line == "dXNlcg==" || line == "czNjcmV0") << line;
}

// A refused STARTTLS must not lead to a login in clear. In HandshakeFailed the server agrees and
// then sends plain text where the TLS handshake belongs, so no QUIT step follows. The last two
// rows require TLS that is not offered or is switched off.
INSTANTIATE_TEST_SUITE_P(
    Fake, NoCredentialsWithoutTls,
    ::testing::Values(
        TlsRefusal{"StartTlsRefused",
                   {kGreeting, {"EHLO", {"250-fake\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n"}}, {"STARTTLS", {"454 not now\r\n"}}, kQuit},
                   SmtpTlsMode::StartTlsWhenOffered, false},
        TlsRefusal{"HandshakeFailed",
                   {kGreeting, {"EHLO", {"250-fake\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n"}},
                    {"STARTTLS", {"220 go ahead\r\n", "this is no TLS at all\r\n"}}},
                   SmtpTlsMode::StartTlsWhenOffered, false},
        TlsRefusal{"RequiredButNotOffered", {kGreeting, {"EHLO", {"250-fake\r\n250 AUTH LOGIN\r\n"}}, kQuit},
                   SmtpTlsMode::StartTlsWhenOffered, true},
        TlsRefusal{"RequiredButSwitchedOff", {}, SmtpTlsMode::Never, true}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

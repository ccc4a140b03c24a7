// The client and the notification against a real SMTP server on loopback.

#include "mail/Notification.h"
#include "mail/tests/MailServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using testsupport::TempDir;

// A file that cannot be opened gives an empty string, so a mail that never arrived shows up as a
// failed comparison. Binary mode keeps the CR LF pairs as the server stored them.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Collects six bits per character and puts out a byte as soon as eight are there. For "TW" the
// values are 19 and 22, together 1238 in 12 bits; shifted right by the 4 left over this is 77, the
// letter M.
std::string Base64Decode(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    unsigned bits = 0, count = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0)
            continue;  // line ends and padding
        // Bits already used are not cleared: they move up and fall off the unsigned value, and the
        // mask below takes just the wanted byte. Fewer than eight bits left at the end are
        // dropped, which is right for padded input.
        bits = (bits << 6) | static_cast<unsigned>(v);
        if ((count += 6) >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

using mailtest::HaveAiosmtpd;
using mailtest::MailServer;

const std::string kUser = "kalle";
const std::string kPassword = "h\xe4mligt ord";  // Windows-1252, as the record holds it

class RealServer : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so the tests need no check of their
    // own for the server package.
    void SetUp() override {
        if (!HaveAiosmtpd())
            GTEST_SKIP() << "python3-aiosmtpd is not installed";
    }

    // Has to return void for ASSERT_TRUE to compile. Call it before Job, which copies the server's
    // port into the record, and after creating files that are named in the extra arguments.
    void StartServer(std::vector<std::string> extra = {}) {
        extra.insert(extra.end(), {"--user", kUser, "--password", Cp1252Latin1Arg(kPassword)});
        ASSERT_TRUE(server.Start(store.path(), extra)) << server.output();
    }

    // Arguments are UTF-8; the server turns them back into these single bytes.
    static std::string Cp1252Latin1Arg(const std::string& s) {
        std::string out;
        // The loop variable is unsigned: as a signed char, a byte such as 0xE4 would be negative,
        // pass the test below 128 and go out unconverted.
        for (unsigned char c : s) {
            if (c < 128) {
                out += static_cast<char>(c);
            } else {
                // The two-byte UTF-8 form of the byte's own value: 0xE4 gives 0xC0 | 3 = 0xC3,
                // then 0x80 | 0x24 = 0xA4.
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    }

    // A job the running server accepts once the TLS settings fit. It leaves tlsMode, requireTls
    // and attachLog at the record's defaults, and the tests change them where they matter. The log
    // file is only named here; LogBytes creates it.
    NotificationJob Job(bool withLogin) {
        NotificationJob job;
        SetRecordText(job.record.server, "127.0.0.1");
        job.record.port = static_cast<std::uint32_t>(server.port);
        job.record.requiresAuth = withLogin;
        SetRecordText(job.record.user, kUser);
        SetRecordText(job.record.password, kPassword);
        SetRecordText(job.record.to, "anna@example.se");
        SetRecordText(job.record.from, "logger@example.se");
        SetRecordText(job.record.subject, "Kalvora log");
        // Lines that begin with a dot have to be escaped in SMTP data and restored by the server.
        // The last line has no line end, so the text that follows shows whether one was added.
        SetRecordText(job.record.message, ".first\r\nsecond\r\n.third has a.dot");
        job.logPath = files.file("Rock 1.leq");
        job.event = "Rock";
        job.place = "Park";
        return job;
    }

    // Writes the log file and returns the same bytes for comparison.
    std::string LogBytes() {
        std::string bytes;
        // The cast keeps the low eight bits, so i = 7 gives 259 - 256 = 3. As 37 is odd, the first
        // 256 rounds produce each byte value once, zero and the values above 127 included.
        for (int i = 0; i < 300; ++i)
            bytes += static_cast<char>(i * 37);
        // A dot alone on a line would end the SMTP data if the attachment went out unencoded.
        bytes += "\r\n.\r\n..";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test sends it.
        std::ofstream(files.file("Rock 1.leq"), std::ios::binary) << bytes;
        return bytes;
    }

    // The server numbers its files from 1; the envelope holds sender, recipient, login name and
    // TLS use as lines of text.
    std::string Envelope(int n) { return ReadAll(store.file(std::to_string(n) + ".envelope")); }
    std::string Data(int n) { return ReadAll(store.file(std::to_string(n) + ".data")); }

    // Members are destroyed in reverse order: the server goes first, while both directories still
    // exist.
    TempDir store;  // what the server received
    TempDir files;  // what the client sends
    MailServer server;
};

// RealServer is a plain fixture, so the parameter comes in through the second base. It says
// whether the client logs in.
class PlainLogin : public RealServer, public ::testing::WithParamInterface<bool> {};

TEST_P(PlainLogin, DeliversTheNotificationWithItsAttachment) {
    const bool withLogin = GetParam();
    StartServer();
    const std::string bytes = LogBytes();
    NotificationJob job = Job(withLogin);
    job.record.tlsMode = 2;  // the server has no TLS; a login then goes in clear only when asked to
    std::string error;
    ASSERT_EQ(SendNotification(job, &error), NotificationOutcome::Sent) << error;

    // The server writes "-" where no user logged in.
    EXPECT_EQ(Envelope(1), std::string("from logger@example.se\nto anna@example.se\nauth ") +
                               (withLogin ? kUser : "-") + "\ntls no\n");
    const std::string data = Data(1);
    // Fragments are compared and not the whole mail, since the Date header and the Sent line
    // change from run to run.
    for (const char* expected :
         {"From: logger@example.se\r\nTo: anna@example.se\r\nSubject: Kalvora log\r\nDate: ",
          "\r\nX-Mailer: CSMTPConnection v1.3\r\nReply-To: logger@example.se\r\n"
          "MIME-Version: 1.0\r\nContent-type: multipart/mixed; boundary=\"#BOUNDARY#\"\r\n\r\n"
          "\r\n--#BOUNDARY#\r\nContent-Type: text/plain; charset=us-ascii\r\n"
          "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
          ".first\r\nsecond\r\n.third has a.dot\r\n\r\nSent:  ",
          "\r\nEvent: Rock\r\nPlace: Park\r\n\r\n\r\n--#BOUNDARY#\r\nContent-Type: application/octet-stream; "
          "name=\"Rock 1.leq\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; "
          "filename=\"Rock 1.leq\"\r\n\r\n"})
        EXPECT_NE(data.find(expected), std::string::npos) << expected << "\n---- in ----\n" << data;
    const std::size_t start = data.find("filename=\"Rock 1.leq\"\r\n\r\n");
    // The two dashes after the name mark the closing boundary; the earlier ones lack them, so this
    // finds the end of the last part.
    const std::size_t end = data.find("\r\n--#BOUNDARY#--");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // 25 is the length of the text searched for above: 9 for filename=, 12 for the quoted name and
    // 4 for the two line ends.
    const std::string encoded = data.substr(start + 25, end - start - 25);
    EXPECT_EQ(Base64Decode(encoded), bytes);
    // Measures each line up to its CR LF. MIME allows base64 lines of at most 76 characters.
    for (std::size_t at = 0, next; (next = encoded.find("\r\n", at)) != std::string::npos; at = next + 2)
        EXPECT_LE(next - at, 76u);
}

INSTANTIATE_TEST_SUITE_P(Aiosmtpd, PlainLogin, ::testing::Bool(),
                         [](const auto& p) { return p.param ? std::string("WithLogin") : std::string("WithoutLogin"); });

TEST_F(RealServer, ANotificationWithLoginNeedsTls) {
    StartServer();
    LogBytes();
    std::string error;
    // A refusal for lack of TLS counts as a failed connection here, while TestServer reports the
    // same case as 2, its code for a login that did not succeed.
    EXPECT_EQ(SendNotification(Job(true), &error), NotificationOutcome::ConnectFailed);
    EXPECT_EQ(error, "the server offers no TLS; the password is not sent");
    // No envelope means that the server took no mail.
    EXPECT_FALSE(std::filesystem::exists(store.file("1.envelope")));
    NotificationJob job = Job(true);
    EXPECT_EQ(TestServer(job.record, {}, &error), 2);
    EXPECT_EQ(error, "the server offers no TLS; the password is not sent");
}

// The codes are 0 for success, 1 when no connection is made and 2 when the server answers but the
// login fails. The record is changed step by step, so each call differs from the one before in a
// single setting.
TEST_F(RealServer, TestServerTellsConnectionFromLoginFailures) {
    StartServer();
    NotificationJob job = Job(false);
    job.record.tlsMode = 2;
    EXPECT_EQ(TestServer(job.record), 0);
    job.record.requiresAuth = true;
    EXPECT_EQ(TestServer(job.record), 0);
    SetRecordText(job.record.password, "wrong");
    std::string error;
    EXPECT_EQ(TestServer(job.record, {}, &error), 2);
    // The error text may end up on screen or in a log, so it must not repeat the password.
    EXPECT_EQ(error.find("wrong"), std::string::npos);
    // Nothing listens on a free port, so the connection itself fails, before the password could
    // matter.
    job.record.port = static_cast<std::uint32_t>(testsupport::FreeTcpPort());
    EXPECT_EQ(TestServer(job.record, {}, &error), 1);
}

TEST_F(RealServer, AnUnreadableLogIsAFailedSend) {
    StartServer();
    NotificationJob job = Job(false);
    job.logPath = files.file("missing.leq");
    EXPECT_EQ(SendNotification(job), NotificationOutcome::AttachmentFailed);
    // The path still names a missing file, but without an attachment it no longer stops the mail.
    job.record.attachLog = false;
    std::string error;
    ASSERT_EQ(SendNotification(job, &error), NotificationOutcome::Sent) << error;
    // Number 1 is the plain mail. Had the failed attempt been delivered, its multipart text would
    // be found here and the boundary check below would fail.
    const std::string data = Data(1);
    EXPECT_NE(data.find("Content-type: text/plain; charset=US-ASCII\r\n\r\n.first\r\n"), std::string::npos) << data;
    EXPECT_EQ(data.find("#BOUNDARY#"), std::string::npos);
}

// ---- TLS ------------------------------------------------------------------------

using mailtest::MakeCertificate;

// One way of starting TLS, as both sides name it: serverMode is the server's --tls argument,
// clientMode the record's tlsMode, where 0 is STARTTLS and 1 is TLS from the start.
struct TlsCase {
    const char* name;
    const char* serverMode;
    std::uint8_t clientMode;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of TlsCase. Failures
// then show the case's name, not its raw bytes.
void PrintTo(const TlsCase& c, std::ostream* os) { *os << c.name; }

class Tls : public RealServer, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(Tls, LogsInOnlyOverAVerifiedConnection) {
    if (!testsupport::HaveProgram("openssl"))
        GTEST_SKIP() << "no openssl program";
    // Comes before StartServer, which passes the paths of both files on to the server.
    ASSERT_TRUE(MakeCertificate(files));
    StartServer({"--tls", GetParam().serverMode, "--cert", files.file("cert.pem"), "--key", files.file("key.pem")});
    LogBytes();
    NotificationJob job = Job(true);
    job.record.tlsMode = GetParam().clientMode;
    job.record.requireTls = true;

    // Without our CA the certificate is not trusted: nothing is sent, no login tried.
    std::string error;
    EXPECT_EQ(SendNotification(job, &error), NotificationOutcome::ConnectFailed);
    // The text has to mention the certificate, or a refused port would pass for a failed
    // verification.
    EXPECT_NE(error.find("certificate"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(store.file("1.envelope")));

    // The server's own certificate serves as the CA. The job is otherwise unchanged, so trust
    // alone decides between failure and success.
    job.caFile = files.file("cert.pem");
    ASSERT_EQ(SendNotification(job, &error), NotificationOutcome::Sent) << error;
    EXPECT_EQ(Envelope(1), "from logger@example.se\nto anna@example.se\nauth kalle\ntls yes\n");
    EXPECT_EQ(TestServer(job.record, job.caFile), 0);

    SetRecordText(job.record.server, "localhost");  // the name is checked too
    EXPECT_EQ(SendNotification(job, &error), NotificationOutcome::Sent) << error;
}

INSTANTIATE_TEST_SUITE_P(Aiosmtpd, Tls,
                         ::testing::Values(TlsCase{"StartTls", "starttls", 0}, TlsCase{"Smtps", "smtps", 1}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- kalvora-cli mail ------------------------------------------------------------

TEST_F(RealServer, CommandLineChecksAndSendsLikeTheLogger) {
    const std::string cli = testsupport::BinDir() + "/kalvora-cli";
    if (!std::filesystem::exists(cli))
        GTEST_SKIP() << "kalvora-cli is not built";
    StartServer();
    LogBytes();
    // The password file is UTF-8 with a line end, while the server expects the single bytes and no
    // line end; the login below works only if the command handles both.
    std::ofstream(files.file("pw")) << Cp1252Latin1Arg(kPassword) << "\n";
    std::ofstream(files.file("bad-pw")) << "wrong\n";
    const std::vector<std::string> base = {cli,     "mail",  "--server", "127.0.0.1", "--port",
                                           std::to_string(server.port), "--user", kUser, "--tls", "none"};
    // Appends to the common arguments, which already contain --tls none, and returns the exit
    // code: 0 for success, 1 for a failure at the server, 2 for bad arguments.
    auto run = [&](std::vector<std::string> extra, std::string* out) {
        std::vector<std::string> argv = base;
        argv.insert(argv.end(), extra.begin(), extra.end());
        return testsupport::RunCommand(argv, out);
    };
    const std::string clearWarning = "kalvora-cli mail: warning: with --tls none the password goes to the server in clear text\n";
    std::string out;
    EXPECT_EQ(run({"--password-file", files.file("pw"), "--test"}, &out), 0) << out;
    EXPECT_NE(out.find("accepted the connection and the user name and password"), std::string::npos) << out;
    EXPECT_NE(out.find(clearWarning), std::string::npos) << out;
    EXPECT_EQ(run({"--password-file", files.file("bad-pw"), "--test"}, &out), 1) << out;
    EXPECT_NE(out.find("Authentication failed when connecting to the SMTP server!"), std::string::npos) << out;
    EXPECT_EQ(out.find("wrong"), std::string::npos) << out;
    // Bad addresses are refused before the server is contacted.
    for (const char* to : {"a@b.se,c@d.se", "<anna@example.se>", "anna@example.se>"}) {
        EXPECT_EQ(run({"--password-file", files.file("pw"), "--to", to, "--from", "l@e.se"}, &out), 2) << to;
        // The whole output is compared, so an attempt to connect that left a message would show.
        EXPECT_EQ(out, clearWarning + "kalvora-cli mail: The \"To\" address is invalid!\n") << to;
    }
    EXPECT_EQ(run({"--password-file", files.file("pw"), "--to", "anna@example.se", "--from", "<l@e.se"}, &out), 2);
    EXPECT_NE(out.find("The \"From\" address is invalid!"), std::string::npos) << out;
    // Without --tls none a server without TLS never gets the password.
    std::vector<std::string> starttls = {cli, "mail", "--server", "127.0.0.1", "--port", std::to_string(server.port),
                                         "--user", kUser, "--password-file", files.file("pw"), "--to",
                                         "anna@example.se", "--from", "logger@example.se"};
    EXPECT_EQ(testsupport::RunCommand(starttls, &out), 1) << out;
    EXPECT_NE(out.find("the server offers no TLS; the password is not sent"), std::string::npos) << out;
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;
    // None of the runs so far has delivered a mail, so the next one is number 1.
    EXPECT_FALSE(std::filesystem::exists(store.file("1.envelope")));

    // The arguments are UTF-8 and the mail is Windows-1252: C3 A5 becomes the single byte E5,
    // which quoted-printable writes as =E5. The line feed in the message becomes CR LF, and the
    // guideline selects the Swedish labels.
    ASSERT_EQ(run({"--password-file", files.file("pw"), "--to", "anna@example.se", "--from", "logger@example.se",
                   "--subject", "Logg", "--message", "Hej!\nLoggen bifogas.", "--attach", files.file("Rock 1.leq"),
                   "--guideline", "swedish", "--event", "Sommarfest p\xc3\xa5 torget", "--place", "G\xc3\xa4vle"},
                  &out),
              0)
        << out;
    EXPECT_EQ(Envelope(1), "from logger@example.se\nto anna@example.se\nauth kalle\ntls no\n");
    const std::string data = Data(1);
    for (const char* expected : {"Subject: Logg\r\n", "Reply-To: logger@example.se\r\n",
                                 "Content-Type: text/plain; charset=windows-1252\r\n",
                                 "Hej!\r\nLoggen bifogas.\r\n\r\nSkickat:     ",
                                 "\r\nArrangemang: Sommarfest p=E5 torget\r\nPlats/Ort:   G=E4vle\r\n",
                                 "filename=\"Rock 1.leq\""})
        EXPECT_NE(data.find(expected), std::string::npos) << expected << "\n---- in ----\n" << data;
}

}  // namespace

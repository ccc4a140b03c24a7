/*
 * Builds a mail message as text and passes it to an SMTP server over a plain or TLS socket. The
 * message side prepares the wire form: header values are kept to one line, the body goes out as it
 * is or quoted-printable, and files are held as finished base64 lines. The connection side expects
 * Connect first, with TLS settings and credentials set before it, then SendMessage as often as
 * needed, then Disconnect. Its steps all go through SendText and ReadResponse, which share the
 * socket, the optional SSL object and the fields for the last code, reply and error.
 */
#include "mail/SMTP.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Turns one to three bytes into four base64 characters; n must be at least 1. Bytes past n are not
// read but count as zero bits, and = fills the places they leave. The single byte M (77) gives 77
// >> 2 = 19, T, then (77 & 3) << 4 = 16, Q, so the group is TQ==.
void EncodeGroup(const unsigned char* in, std::size_t n, char out[4]) {
    const unsigned b0 = in[0], b1 = n > 1 ? in[1] : 0, b2 = n > 2 ? in[2] : 0;
    out[0] = kAlphabet[b0 >> 2];
    out[1] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    out[2] = n > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
    out[3] = n > 2 ? kAlphabet[b2 & 63] : '=';
}

// A header value must stay on its line.
std::string OneLine(std::string s) {
    // Each break character becomes a blank of its own, so the length stays the same. Without this,
    // a subject holding a line break would start a new header line.
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

bool HasLineBreakOrNul(const std::string& s) {
    // The length 3 is given because the set itself contains a zero byte, at which a plain C string
    // would end.
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// Names with blanks or MIME specials must be quoted to survive as one parameter.
std::string MimeParameter(const std::string& value) {
    // An empty value is quoted as well, since a bare parameter needs at least one character.
    if (!value.empty() && value.find_first_of(" \t()<>@,;:\\\"/[]?=") == std::string::npos)
        return value;
    std::string q = "\"";
    // A quote or backslash inside gets a backslash in front: a "b".txt becomes "a \"b\".txt".
    for (char c : value) {
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + '"';
}

// Tells whether the text may go out without encoding: characters 1 to 127, CR only together with
// LF, and no line above 998 characters. The count leaves out the CR LF, so a line of 998 passes
// and a 999th character fails it. A lone CR or LF fails too, which sends the text to
// QuotedPrintable.
bool IsPlainSevenBit(const std::string& text) {
    std::size_t lineLength = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            lineLength = 0;
            continue;
        }
        if (c == 0 || c >= 128 || c == '\r' || c == '\n' || ++lineLength > 998)
            return false;
    }
    return true;
}

// Asks only about bytes beyond ASCII. A text can fail IsPlainSevenBit because of a lone line feed
// and still be labelled as ASCII on the strength of this answer.
bool HasEightBit(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 128)
            return true;
    return false;
}

// SSL writes go through write(2); a peer that went away must not kill the process.
class SigpipeGuard {
public:
    // Blocks the signal for the calling thread and notes whether one was already waiting. A signal
    // from before the guard is not ours to swallow and must still be delivered afterwards.
    SigpipeGuard() {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_set, &m_old);
    }
    ~SigpipeGuard() {
        // A signal raised by the guarded call is now pending. It has to be taken off, with a zero
        // wait, before the old mask comes back; otherwise it would be delivered at that moment and
        // by default end the process.
        if (!m_wasPending) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                timespec zero{};
                sigtimedwait(&m_set, nullptr, &zero);
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }

private:
    sigset_t m_set;
    sigset_t m_old;
    bool m_wasPending = false;
};

// Reports the earliest error in this thread's queue and empties the queue. Leftovers would
// otherwise be read as the cause of a later failure, and SSL_get_error looks at the queue too.
std::string OpenSslError() {
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (!e)
        return "unknown error";
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return buf;
}

// A line such as 250-SIZE announces more lines, while 250 SIZE or a bare 250 is the last one. A
// line too short to have a fourth character counts as the last.
bool IsContinuationLine(const char* line, std::size_t length) { return length >= 4 && line[3] == '-'; }

}  // namespace

// ---- CSMTPAddress ------------------------------------------------------------

std::string CSMTPAddress::DisplayForm() const {
    // This form is for the headers; the envelope commands in SendMessage take the bare address.
    return name.empty() ? address : name + " <" + address + ">";
}

// ---- CSMTPAttachment ---------------------------------------------------------

std::string CSMTPAttachment::EncodeLines(const unsigned char* data, std::size_t length) {
    // 57 bytes make 19 groups, so a full line has 76 characters, the most that MIME allows. As 57
    // divides by 3, padding can only occur in the last group of the data.
    std::string out;
    // Covers the groups, the line ends and the possible extra line: 57 bytes need 76 + 2 + 2 = 80
    // characters, and 76 + 4 + 3 = 83 are reserved.
    out.reserve(4 * ((length + 2) / 3) + 2 * (length / 57 + 1) + 3);
    for (std::size_t at = 0; at < length; at += 57) {
        const std::size_t chunk = std::min<std::size_t>(57, length - at);
        for (std::size_t i = 0; i < chunk; i += 3) {
            char group[4];
            EncodeGroup(data + at + i, std::min<std::size_t>(3, chunk - i), group);
            out.append(group, 4);
        }
        out += "\r\n";
    }
    // When the last line is exactly full, an empty line follows it. Empty input yields an empty
    // string.
    if (length && length % 57 == 0)
        out += "\r\n";
    return out;
}

// Reads the file and keeps only its base64 form, ready for SendMessage. The old data are dropped
// first, so after a failure the attachment is empty, though it still has its earlier names.
bool CSMTPAttachment::LoadFile(const std::string& path) {
    m_encoded.clear();
    m_encoded.shrink_to_fit();
    struct stat st{};
    // Directories and devices are turned away here, and so are named pipes, on which the open
    // below could block.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The logger may still be appending; take what the directory entry says.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    // The size from stat is the upper bound: bytes added later are left out, and a file that has
    // shrunk ends the loop early with a smaller count.
    std::vector<unsigned char> raw(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < raw.size()) {
        const std::size_t n = std::fread(raw.data() + got, 1, raw.size() - got, f);
        if (n == 0)
            break;
        got += n;
    }
    // fread returns 0 both at the end and on failure, so ferror has to decide, and it must be
    // asked before the stream is closed.
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError)
        return false;
    m_encoded = EncodeLines(raw.data(), got);
    const std::size_t slash = path.find_last_of('/');
    // Both names are the part after the last slash: logs/a.txt gives a.txt. OneLine keeps a line
    // break in a file name from splitting the part header.
    m_name = m_fileName = OneLine(slash == std::string::npos ? path : path.substr(slash + 1));
    return true;
}

// ---- CSMTPMessage ------------------------------------------------------------

int CSMTPMessage::AddRecipient(const CSMTPAddress& address, int kind) {
    // There are three lists, 0 to 2. The result is the position within the chosen list, so it is
    // only meaningful to GetRecipient together with the same kind.
    if (kind < 0 || kind > 2)
        return -1;
    m_recipients[kind].push_back(address);
    return static_cast<int>(m_recipients[kind].size()) - 1;
}

int CSMTPMessage::GetRecipientCount(int kind) const {
    // An unknown kind counts as an empty list, so a loop over it simply does not run.
    return kind < 0 || kind > 2 ? 0 : static_cast<int>(m_recipients[kind].size());
}

CSMTPAddress CSMTPMessage::GetRecipient(int index, int kind) const {
    // A bad kind or index gives an address with empty fields instead of an error.
    if (kind < 0 || kind > 2 || index < 0 || index >= static_cast<int>(m_recipients[kind].size()))
        return {};
    return m_recipients[kind][static_cast<std::size_t>(index)];
}

// Keeps the pointer, not a copy. The attachment must not be null and must stay alive until the
// message has been sent, because SendMessage reads its names and data through it.
int CSMTPMessage::AddAttachment(CSMTPAttachment* attachment) {
    m_attachments.push_back(attachment);
    return static_cast<int>(m_attachments.size()) - 1;
}

// A line that is just a dot ends the DATA phase, so each line that starts with a dot gets a second
// one, which the server takes off again. The lines .a and .b become ..a and ..b. Applied twice, it
// would leave extra dots in the delivered mail.
std::string CSMTPMessage::DotStuff(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    // The first line has no line feed in front of it, so the loop below would miss it.
    if (!text.empty() && text[0] == '.')
        out += '.';
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '.')
            out += '.';
    }
    return out;
}

void CSMTPMessage::SetBody(const std::string& text) {
    // Both forms are kept because the encoding has to start from the raw text, while WireBody
    // takes the stuffed one when no encoding is needed.
    m_rawBody = text;
    m_body = DotStuff(text);
}

// Leaves only printable ASCII, inner blanks and tabs, and short lines. The byte 0xE9 becomes =E9
// and the sign = becomes =3D. A lone CR or LF becomes =0D or =0A, so only real CR LF pairs remain
// line breaks.
std::string CSMTPMessage::QuotedPrintable(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    std::size_t lineLength = 0;
    auto emit = [&](const char* token, std::size_t n) {
        // A token is never split. A line holds up to 75 characters and the = of the soft break
        // makes 76, the limit of the format: with 73 in use, a three-character escape moves to the
        // next line.
        if (lineLength + n > 75) {
            out += "=\r\n";
            lineLength = 0;
        }
        out.append(token, n);
        lineLength += n;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Blanks and tabs before a line break or at the end of the text are escaped, because mail
        // systems may strip them there.
        const bool atLineEnd = i + 1 == text.size() || (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n');
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\r\n";
            lineLength = 0;
            ++i;
        } else if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !atLineEnd)) {
            const char literal = static_cast<char>(c);
            emit(&literal, 1);
        } else {
            const char escaped[3] = {'=', hex[c >> 4], hex[c & 15]};
            emit(escaped, 3);
        }
    }
    return out;
}

bool CSMTPMessage::BodyIsQuotedPrintable() const {
    // With attachments, the part header in SendMessage names quoted-printable as the encoding, so
    // even a plain ASCII body has to be encoded then.
    return !m_attachments.empty() || !IsPlainSevenBit(m_rawBody);
}

// This only labels the bytes and converts nothing. Text beyond ASCII must therefore already be in
// windows-1252 when it is set.
std::string CSMTPMessage::BodyCharset() const { return HasEightBit(m_rawBody) ? "windows-1252" : "us-ascii"; }

std::string CSMTPMessage::WireBody() const {
    // The dots are doubled after the encoding, since a soft line break can bring a dot from the
    // middle of a line to the start of the next.
    return BodyIsQuotedPrintable() ? DotStuff(QuotedPrintable(m_rawBody)) : m_body;
}

std::string CSMTPMessage::DateHeader(std::int64_t unixTime) {
    // Fixed tables are used because the names in a mail date are always English, whereas strftime
    // would follow the locale of the process.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t t = static_cast<time_t>(unixTime);
    struct tm lt{};
    localtime_r(&t, &lt);
    // The offset is split without its sign, so that hours and minutes do not both come out
    // negative: -12600 seconds are -210 minutes, magnitude 210, printed as -0330.
    const long offsetMinutes = lt.tm_gmtoff / 60;
    const long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[lt.tm_wday % 7], lt.tm_mday,
                  months[lt.tm_mon % 12], lt.tm_year + 1900, lt.tm_hour, lt.tm_min, lt.tm_sec,
                  offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return buf;
}

// Ends with the empty line that closes the headers. Only the To and Cc lists are written;
// recipients in the remaining list get the mail through RCPT TO without being named here.
std::string CSMTPMessage::BuildHeader() const {
    auto joined = [this](int kind) {
        std::string s;
        for (const CSMTPAddress& a : m_recipients[kind]) {
            if (!s.empty())
                s += ',';
            s += a.DisplayForm();
        }
        return OneLine(s);
    };
    const std::string to = joined(To), cc = joined(Cc);
    // The To line is written even when its list is empty, whereas Cc and Reply-To appear only with
    // a value.
    std::string h = "From: " + OneLine(from.DisplayForm()) + "\r\nTo: " + to + "\r\n";
    if (!cc.empty())
        h += "Cc: " + cc + "\r\n";
    h += "Subject: " + OneLine(subject) + "\r\nDate: " + DateHeader(std::time(nullptr)) + "\r\nX-Mailer: " +
         OneLine(mailerName) + "\r\n";
    if (!replyTo.address.empty())
        h += "Reply-To: " + OneLine(replyTo.DisplayForm()) + "\r\n";
    // With attachments the parts carry their own types, and the separators in SendMessage must
    // match this boundary string. Otherwise the choice follows BodyIsQuotedPrintable, as it does
    // in WireBody, so the label and the body agree.
    if (!m_attachments.empty())
        h += "MIME-Version: 1.0\r\nContent-type: multipart/mixed; boundary=\"#BOUNDARY#\"\r\n";
    else if (BodyIsQuotedPrintable())
        h += "MIME-Version: 1.0\r\nContent-type: text/plain; charset=" +
             std::string(HasEightBit(m_rawBody) ? "windows-1252" : "US-ASCII") +
             "\r\nContent-Transfer-Encoding: quoted-printable\r\n";
    else
        h += "MIME-Version: 1.0\r\nContent-type: text/plain; charset=US-ASCII\r\n";
    return h + "\r\n";
}

// ---- CBase64 -----------------------------------------------------------------

bool CBase64::Encode(const unsigned char* data, std::size_t length, char* output, std::size_t capacity) const {
    // The buffer needs 4 characters for each started group of 3 bytes, plus the zero byte: 4 bytes
    // of input need 8 + 1 = 9. If the text does not fit, the output is an empty string and the
    // result false, not a cut text.
    if (!output || capacity == 0)
        return false;
    std::size_t at = 0;
    for (std::size_t i = 0; i < length; i += 3) {
        if (at + 4 + 1 > capacity) {  // four more characters and the zero byte
            output[0] = '\0';
            return false;
        }
        EncodeGroup(data + i, std::min<std::size_t>(3, length - i), output + at);
        at += 4;
    }
    output[at] = '\0';
    return true;
}

std::string CBase64::Encode(const unsigned char* data, std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length; i += 3) {
        char group[4];
        EncodeGroup(data + i, std::min<std::size_t>(3, length - i), group);
        out.append(group, 4);
    }
    return out;
}

// ---- CSMTPConnection ---------------------------------------------------------

CSMTPConnection::CSMTPConnection() = default;

CSMTPConnection::~CSMTPConnection() {
    // This sends QUIT and waits for the answer, so destroying an open connection can take up to
    // the reply time-out.
    if (m_connected)
        Disconnect();
    CloseSocket();
    if (m_ctx)
        SSL_CTX_free(m_ctx);
    OPENSSL_cleanse(m_password.data(), m_password.size());
}

bool CSMTPConnection::SetCredentials(const char* user, const char* password) {
    const bool noUser = !user || !*user, noPassword = !password || !*password;
    // Both or neither: a lone user or password is refused and the earlier pair stays. Two empty
    // values remove the pair, and Connect then skips the login.
    if (noUser != noPassword)
        return false;
    // The old password is overwritten before the assignment, which may move the string to other
    // memory.
    OPENSSL_cleanse(m_password.data(), m_password.size());
    m_user = noUser ? "" : user;
    m_password = noPassword ? "" : password;
    return true;
}

void CSMTPConnection::SetTls(SmtpTlsMode mode, bool requireTls, std::string caFile) {
    // The values are only stored; a connection that is already open stays as it is.
    m_tlsMode = mode;
    m_requireTls = requireTls;
    m_caFile = std::move(caFile);
}

void CSMTPConnection::Fail(const std::string& error) { m_lastError = error; }

// Can be called in any state and more than once, as both handles are reset. TLS goes first because
// its closing notice still has to travel over the socket.
void CSMTPConnection::CloseSocket() {
    if (m_ssl) {
        SigpipeGuard guard;
        SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}

// Returns the number of bytes, 0 if nothing is there at present, -1 for an error and -2 if the
// server has closed. ReadResponse relies on these values to choose between waiting and giving up.
long CSMTPConnection::ReceiveSome(char* buffer, std::size_t capacity) {
    if (capacity == 0)
        return 0;
    if (m_ssl) {
        // Reading needs the guard too, since TLS may have to write to the peer while it reads.
        SigpipeGuard guard;
        const int n = SSL_read(m_ssl, buffer, static_cast<int>(std::min<std::size_t>(capacity, 1 << 30)));
        if (n > 0)
            return n;
        const int e = SSL_get_error(m_ssl, n);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
            return 0;
        return e == SSL_ERROR_ZERO_RETURN ? -2 : -1;
    }
    const ssize_t n = ::recv(m_socket, buffer, capacity, 0);
    if (n > 0)
        return n;
    if (n == 0)
        return -2;
    // An interrupted call counts as no data yet, so the caller just comes round again.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

// Sends the whole text or fails. The time-out starts afresh after each piece that gets through, so
// a long mail may take longer than m_replyTimeoutMs as long as it keeps moving.
bool CSMTPConnection::SendText(const std::string& text) {
    if (m_socket < 0)
        return false;
    std::size_t sent = 0;
    auto last = std::chrono::steady_clock::now();
    while (sent < text.size()) {
        long n;
        short waitFor = POLLOUT;
        if (m_ssl) {
            SigpipeGuard guard;
            // After an unfinished SSL_write, OpenSSL expects the same data again. That holds here,
            // as sent moves only after a positive result. The cap of 1 MiB keeps the length within
            // an int.
            const int r = SSL_write(m_ssl, text.data() + sent, static_cast<int>(std::min<std::size_t>(text.size() - sent, 1 << 20)));
            n = r;
            if (r <= 0) {
                const int e = SSL_get_error(m_ssl, r);
                // TLS may have to read before it can go on writing. The wait must then be for
                // input; a socket ready for output would end it at once and the loop would spin.
                if (e == SSL_ERROR_WANT_READ)
                    waitFor = POLLIN, n = 0;
                else if (e == SSL_ERROR_WANT_WRITE)
                    n = 0;
                else
                    n = -1;
            }
        } else {
            // MSG_NOSIGNAL does for the plain socket what the guard does for TLS.
            const ssize_t r = ::send(m_socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            n = r >= 0 ? r : (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1);
        }
        if (n < 0) {
            Fail("The connection to the mail server was lost while sending.");
            return false;
        }
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            last = std::chrono::steady_clock::now();
            continue;
        }
        if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(m_replyTimeoutMs)) {
            Fail("The mail server stopped taking data.");
            return false;
        }
        pollfd p{m_socket, waitFor, 0};
        ::poll(&p, 1, static_cast<int>(m_pollMs));
    }
    return true;
}

bool CSMTPConnection::ReadCommandResponse(int expectedCode) {
    std::string reply;
    return ReadResponse(reply, "\r\n", expectedCode, 256, 4096);
}

// Collects one whole reply, possibly of several lines, and compares its code. m_lastCode is 0 if
// no complete reply came or it does not start with a number; callers use that to tell a refusal
// from a broken exchange. m_reply is set by every complete reply, m_lastResponse only on failure.
bool CSMTPConnection::ReadResponse(std::string& reply, const char* terminator, int expectedCode,
                                   std::size_t initialCapacity, std::size_t growth) {
    using clock = std::chrono::steady_clock;
    const std::size_t termLength = std::strlen(terminator);
    // One byte is always held back from the read size. With a buffer of one byte, ReceiveSome
    // would be asked for nothing and the loop would run into the time-out.
    std::vector<char> buffer(std::max<std::size_t>(initialCapacity, 2));
    std::size_t received = 0;
    auto last = clock::now();
    auto failWith = [&](const std::string& error) {
        reply.assign(buffer.data(), received);
        m_lastResponse = reply;
        m_lastCode = 0;
        Fail(error);
        return false;
    };
    // Complete at the first whole line that does not continue ("250-" does).
    auto complete = [&]() {
        // Each call starts from the first line again. With 250-a and then 250 b, the first line
        // continues, so lineStart moves behind its terminator, and the second line completes the
        // reply.
        std::size_t lineStart = 0;
        for (;;) {
            const char* begin = buffer.data() + lineStart;
            const char* end = static_cast<const char*>(
                memmem(begin, received - lineStart, terminator, termLength));
            if (!end)
                return false;
            if (!IsContinuationLine(begin, static_cast<std::size_t>(end - begin)))
                return true;
            lineStart = static_cast<std::size_t>(end - buffer.data()) + termLength;
        }
    };
    for (;;) {
        // Measures the silence since the last bytes, not the time for the reply as a whole.
        const auto silent = clock::now() - last;
        if (silent > std::chrono::milliseconds(m_replyTimeoutMs))
            return failWith("The mail server did not answer in time.");
        const long n = ReceiveSome(buffer.data() + received, buffer.size() - received - 1);
        if (n == -1)
            return failWith("Reading from the mail server failed.");
        if (n == -2)
            return failWith("The mail server closed the connection.");
        if (n == 0) {
            // Waits in steps of at most m_pollMs, which must be at least 1 for std::clamp. The
            // extra millisecond carries the wait past the limit, as the test above asks for more
            // than the time-out.
            const auto left = std::chrono::milliseconds(m_replyTimeoutMs) -
                              std::chrono::duration_cast<std::chrono::milliseconds>(silent);
            pollfd p{m_socket, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::clamp<long long>(left.count() + 1, 1, m_pollMs)));
            continue;
        }
        received += static_cast<std::size_t>(n);
        last = clock::now();
        // Grows once only the spare byte is left, so that the next read has a size above zero:
        // with 256 bytes, 255 received trigger it.
        if (received + 1 >= buffer.size())
            buffer.resize(buffer.size() + growth);
        if (complete())
            break;
    }
    // Cuts the closing CR LF by its length of two, so a terminator passed in has to be two
    // characters long.
    reply.assign(buffer.data(), received >= 2 ? received - 2 : 0);
    int code = 0;
    for (std::size_t i = 0; i < 3 && i < reply.size(); ++i) {
        // A non-digit among the first three characters voids the code: 25x gives 0, not 25.
        if (reply[i] < '0' || reply[i] > '9') {
            code = 0;
            break;
        }
        code = code * 10 + (reply[i] - '0');
    }
    m_lastCode = code;
    m_reply = reply;
    if (code == expectedCode)
        return true;
    m_lastResponse = reply;
    Fail("The mail server answered: " + OneLine(reply));
    return false;
}

bool CSMTPConnection::Command(const std::string& text, int expectedCode, const char* what) {
    if (!SendText(text))
        return false;
    if (ReadCommandResponse(expectedCode))
        return true;
    // The text is reworded only when a code arrived; after a time-out or a closed connection the
    // error already set says more. A null what leaves the wording to the caller.
    if (what && m_lastCode != 0)
        Fail(std::string(what) + " was refused: " + OneLine(m_lastResponse));
    return false;
}

bool CSMTPConnection::HasExtension(const std::string& keyword) const {
    for (const std::string& line : m_extensions) {
        // Only the first word counts, in capitals, so keyword must be passed in capitals: a line
        // "size 1000" matches SIZE.
        std::string word = line.substr(0, line.find(' '));
        for (char& c : word)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (word == keyword)
            return true;
    }
    return false;
}

// Introduces this machine and collects what the server offers. It runs again after STARTTLS, so
// the list is emptied first and offers made before the encryption no longer count.
bool CSMTPConnection::Greet() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || !host[0])
        std::strcpy(host, "localhost");
    // Keeps at most 100 characters of the host name.
    host[100] = '\0';
    m_extensions.clear();
    if (!SendText(std::string("EHLO ") + host + "\r\n"))
        return false;
    if (ReadCommandResponse(250)) {
        // The extension keywords: every line of the reply after the greeting line.
        for (std::size_t at = 0, line = 0; at < m_reply.size(); ++line) {
            std::size_t end = m_reply.find("\r\n", at);
            if (end == std::string::npos)
                end = m_reply.size();
            if (line > 0 && end - at > 4)
                m_extensions.push_back(m_reply.substr(at + 4, end - at - 4));
            at = end + 2;
        }
        return true;
    }
    // Only a 5xx answer is taken to mean that EHLO is unknown. After a time-out or a 4xx code HELO
    // is not tried.
    if (m_lastCode < 500 || m_lastCode > 599)
        return false;
    // An old server without the extensions.
    return Command(std::string("HELO ") + host + "\r\n", 250, "HELO");
}

// Needs a connected, non-blocking socket. After a failed handshake m_ssl is null again, so
// CloseSocket does not attempt an SSL_shutdown on it; closing the socket is left to the caller.
bool CSMTPConnection::StartTls(const std::string& host) {
    // The context is made once and kept for later connections. One that could not load its
    // certificates is freed, so the next call starts over.
    if (!m_ctx) {
        m_ctx = SSL_CTX_new(TLS_client_method());
        if (!m_ctx) {
            Fail("TLS could not be set up: " + OpenSslError());
            return false;
        }
        SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION);
        // This checks the chain only. That the certificate belongs to this very host is checked
        // through the name or address set further down.
        SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
        const bool trusted = m_caFile.empty() ? SSL_CTX_set_default_verify_paths(m_ctx) == 1
                                              : SSL_CTX_load_verify_locations(m_ctx, m_caFile.c_str(), nullptr) == 1;
        if (!trusted) {
            Fail(m_caFile.empty() ? "The system's trusted certificates could not be loaded."
                                  : "The CA file \"" + m_caFile + "\" could not be read.");
            SSL_CTX_free(m_ctx);
            m_ctx = nullptr;
            return false;
        }
    }
    m_ssl = SSL_new(m_ctx);
    if (!m_ssl || SSL_set_fd(m_ssl, m_socket) != 1) {
        Fail("TLS could not be set up: " + OpenSslError());
        return false;
    }
    unsigned char ip[16];
    // The server name extension may hold only DNS names, so an IP address is just compared with
    // the certificate, while a name is both sent and compared.
    const bool isIp = inet_pton(AF_INET, host.c_str(), ip) == 1 || inet_pton(AF_INET6, host.c_str(), ip) == 1;
    if (isIp) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), host.c_str());
    } else {
        SSL_set_tlsext_host_name(m_ssl, host.c_str());
        SSL_set1_host(m_ssl, host.c_str());
    }
    // Not moved on in the loop: the limit covers the whole handshake, and it is at least 2000 ms
    // even if the reply time-out is shorter.
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        int r;
        {
            SigpipeGuard guard;
            r = SSL_connect(m_ssl);
        }
        if (r == 1)
            return true;
        const int e = SSL_get_error(m_ssl, r);
        if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
            // The verify result is asked first because it names the exact reason, such as an
            // expired certificate.
            const long verify = SSL_get_verify_result(m_ssl);
            Fail(verify != X509_V_OK ? std::string("The mail server's certificate was not accepted: ") +
                                           X509_verify_cert_error_string(verify)
                                     : "The TLS handshake with the mail server failed: " + OpenSslError());
            SSL_free(m_ssl);
            m_ssl = nullptr;
            return false;
        }
        if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(std::max(m_replyTimeoutMs, 2000u))) {
            Fail("The TLS handshake with the mail server timed out.");
            SSL_free(m_ssl);
            m_ssl = nullptr;
            return false;
        }
        pollfd p{m_socket, static_cast<short>(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
        ::poll(&p, 1, static_cast<int>(m_pollMs));
    }
}

// Goes through socket, optional TLS, greeting, EHLO, optional STARTTLS and login, in that order. A
// failure after the socket was opened closes it again; a call on an open connection fails and
// leaves that connection alone.
bool CSMTPConnection::Connect(const std::string& host, unsigned port) {
    m_lastError.clear();
    m_lastResponse.clear();
    if (m_connected || m_socket >= 0) {
        Fail("The connection is already open.");
        return false;
    }
    if (host.empty() || HasLineBreakOrNul(host) || port == 0 || port > 65535) {
        Fail("The mail server's name or port is not valid.");
        return false;
    }
    if (m_tlsMode == SmtpTlsMode::Never && m_requireTls) {
        Fail("TLS is required, but the connection is set never to use it.");
        return false;
    }
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_socket < 0) {
        Fail("No network socket could be created.");
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // A dotted IPv4 address needs no lookup. For a name, the first IPv4 result is taken and no
    // other is tried.
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        addrinfo hints{}, *found = nullptr;
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
            Fail("The mail server \"" + host + "\" could not be found.");
            CloseSocket();
            return false;
        }
        addr.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    // The socket is still blocking here; it becomes non-blocking afterwards, for the loops that
    // wait with poll.
    if (::connect(m_socket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        Fail("Could not connect to " + host + ":" + std::to_string(port) + " (" + std::strerror(errno) + ").");
        CloseSocket();
        return false;
    }
    ::fcntl(m_socket, F_SETFL, ::fcntl(m_socket, F_GETFL) | O_NONBLOCK);
    // With implicit TLS the handshake comes before any SMTP text, even the server's greeting.
    if (m_tlsMode == SmtpTlsMode::Implicit && !StartTls(host)) {
        CloseSocket();
        return false;
    }
    // From here on Disconnect sends QUIT, so the flag is set only once commands can be exchanged.
    m_connected = true;

    // Closes the session without losing the reason for the failure.
    auto abandon = [this]() {
        // The copies are needed because the exchange around QUIT can overwrite all three fields.
        const std::string error = m_lastError, response = m_lastResponse;
        const int code = m_lastCode;
        Disconnect();
        m_lastError = error;
        m_lastResponse = response;
        m_lastCode = code;
        return false;
    };
    if (!ReadCommandResponse(220)) {
        if (m_lastCode)
            Fail("The mail server refused the connection: " + OneLine(m_lastResponse));
        return abandon();
    }
    if (!Greet())
        return abandon();
    if (!m_ssl && m_tlsMode == SmtpTlsMode::StartTlsWhenOffered && HasExtension("STARTTLS")) {
        if (!Command("STARTTLS\r\n", 220, "STARTTLS"))
            return abandon();  // offered but refused: no credentials over this connection
        if (!StartTls(host)) {
            // The stream is in an unknown state after a failed handshake; just close it.
            m_connected = false;
            CloseSocket();
            return false;
        }
        if (!Greet())
            return abandon();
    }
    if (m_requireTls && !m_ssl) {
        Fail("The mail server does not offer TLS, and TLS is required.");
        return abandon();
    }
    if (!m_user.empty() && !m_password.empty()) {
        // 375 bytes are 125 groups, so 500 characters and the zero byte fill encoded exactly. With
        // this limit kept, Encode cannot run out of room below.
        if (m_user.size() > 375 || m_password.size() > 375) {
            Fail("The user name or the password is too long.");
            return abandon();
        }
        CBase64 base64;
        char encoded[501];
        // The server asks twice with 334, first for the name and then for the password, and
        // confirms the login with 235.
        if (!Command("AUTH LOGIN\r\n", 334, "AUTH LOGIN"))
            return abandon();
        base64.Encode(reinterpret_cast<const unsigned char*>(m_user.data()), m_user.size(), encoded, sizeof encoded);
        if (!Command(std::string(encoded) + "\r\n", 334, "The user name"))
            return abandon();
        base64.Encode(reinterpret_cast<const unsigned char*>(m_password.data()), m_password.size(), encoded,
                      sizeof encoded);
        const bool accepted = Command(std::string(encoded) + "\r\n", 235, nullptr);
        std::memset(encoded, 0, sizeof encoded);
        if (!accepted) {
            Fail(m_lastCode ? "The mail server did not accept the user name and password: " + OneLine(m_lastResponse)
                            : m_lastError);
            return abandon();
        }
    }
    return true;
}

// Sends the envelope, then the text, and leaves the connection open, so further messages can
// follow.
bool CSMTPConnection::SendMessage(const CSMTPMessage& message) {
    m_lastError.clear();
    if (!m_connected) {
        Fail("There is no open connection to the mail server.");
        return false;
    }
    auto badAddress = [this](const CSMTPAddress& a) {
        // The address stands between < and > in a command line, so these signs or a line break
        // inside it would change the command.
        if (!HasLineBreakOrNul(a.address) && a.address.find_first_of("<>") == std::string::npos)
            return false;
        Fail("The address \"" + OneLine(a.address) + "\" is not valid.");
        return true;
    };
    if (badAddress(message.from))
        return false;
    if (!Command("MAIL FROM:<" + message.from.address + ">\r\n", 250, "The sender"))
        return false;
    for (int kind = 0; kind < 3; ++kind)
        for (int i = 0; i < message.GetRecipientCount(kind); ++i) {
            // One refused recipient ends the call before DATA, so the others do not get the mail
            // either.
            const CSMTPAddress r = message.GetRecipient(i, kind);
            if (badAddress(r) || !Command("RCPT TO:<" + r.address + ">\r\n", 250, "The recipient"))
                return false;
        }
    if (!Command("DATA\r\n", 354, "DATA"))
        return false;
    std::string data = message.BuildHeader();
    const bool multipart = !message.Attachments().empty();
    if (multipart)
        data += "\r\n--#BOUNDARY#\r\nContent-Type: text/plain; charset=" + message.BodyCharset() +
                "\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
    data += message.WireBody();
    if (!SendText(data))
        return false;
    // The encoded attachment goes out as it is held, without another copy.
    for (const CSMTPAttachment* a : message.Attachments())
        if (!SendText("\r\n\r\n--#BOUNDARY#\r\nContent-Type: application/octet-stream; name=" +
                      MimeParameter(a->Name()) +
                      "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=" +
                      MimeParameter(a->FileName()) + "\r\n\r\n") ||
            !SendText(a->EncodedData()))
            return false;
    // The line end in front makes the closing dot stand alone on its line. Attachment data need no
    // dot stuffing, as base64 has no dots.
    if (!SendText(multipart ? "\r\n--#BOUNDARY#--\r\n.\r\n" : "\r\n.\r\n"))
        return false;
    if (ReadCommandResponse(250))
        return true;
    if (m_lastCode)
        Fail("The mail server refused the message: " + OneLine(m_lastResponse));
    return false;
}

// True only if the server answered QUIT with 221. The socket is closed in any case, and without an
// open session the result is false.
bool CSMTPConnection::Disconnect() {
    bool ok = false;
    if (m_connected) {
        ok = SendText("QUIT\r\n") && ReadCommandResponse(221);
        m_connected = false;
    }
    CloseSocket();
    return ok;
}

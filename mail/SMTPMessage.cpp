/*
 * Builds the text an SMTP session sends after DATA: header block, body, and a MIME part around
 * each attachment's base64 lines. The full text is TextBeforeAttachments, then
 * AttachmentPartHeader and the encoded data for each attachment, then ClosingBoundary. Whether
 * there are attachments, and what bytes the body holds, decides between a plain and a
 * quoted-printable body, and header and body must agree on that choice. The message therefore
 * keeps the raw body beside its dot-stuffed form. The base64 encoders share one helper that turns
 * up to three bytes into four characters.
 */
#include "mail/SMTPMessage.h"

#include "base/TextFormat.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Needs n from 1 to 3; missing bytes count as zero and their output places become '='. The single
// byte 0x41 gives 16 and 16, so "QQ==".
void EncodeGroup(const unsigned char* in, std::size_t n, char out[4]) {
    const unsigned b0 = in[0], b1 = n > 1 ? in[1] : 0, b2 = n > 2 ? in[2] : 0;
    out[0] = kAlphabet[b0 >> 2];
    out[1] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    out[2] = n > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
    out[3] = n > 2 ? kAlphabet[b2 & 63] : '=';
}

// A header value must stay on its line.
std::string OneLine(std::string s) {
    // Each CR and each LF becomes its own blank, so the length stays the same. A break left in
    // would start a new header line.
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

// Names with blanks or MIME specials must be quoted to survive as one parameter.
std::string MimeParameter(const std::string& value) {
    // An empty value is quoted too, since a parameter cannot be left blank.
    if (!value.empty() && value.find_first_of(" \t()<>@,;:\\\"/[]?=") == std::string::npos)
        return value;
    std::string q = "\"";
    for (char c : value) {
        // Inside quotes only the quote and the backslash need escaping: a"b becomes "a\"b".
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + '"';
}

bool IsPlainSevenBit(const std::string& text) {
    std::size_t lineLength = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            lineLength = 0;
            continue;
        }
        // A CR or LF that is not part of a CR LF pair also fails here, as does NUL. A line may
        // hold 998 characters, its CR LF not counted.
        if (c == 0 || c >= 128 || c == '\r' || c == '\n' || ++lineLength > 998)
            return false;
    }
    return true;
}

bool HasEightBit(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 128)
            return true;
    return false;
}

}  // namespace

std::string SmtpOneLine(std::string s) { return OneLine(std::move(s)); }

bool SmtpHasLineBreakOrNul(const std::string& s) {
    // The explicit length 3 is needed: without it the string would end before the NUL and the
    // search would miss that byte.
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// An empty address passes, so a caller that needs a recipient has to check for that itself.
bool IsSendableMailbox(const std::string& address) {
    return !SmtpHasLineBreakOrNul(address) && address.find_first_of("<>") == std::string::npos;
}

// ---- CSMTPAddress ------------------------------------------------------------

std::string CSMTPAddress::DisplayForm() const {
    return name.empty() ? address : name + " <" + address + ">";
}

// ---- CSMTPAttachment ---------------------------------------------------------

std::string CSMTPAttachment::EncodeLines(const unsigned char* data, std::size_t length) {
    std::string out;
    // 57 bytes make exactly 76 characters. For 58 bytes this reserves 80 + 4 + 3 = 87, and the
    // result takes 84.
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
    // 57 bytes end in two CR LF pairs, 58 bytes in one, and no data gives an empty string.
    if (length && length % 57 == 0)
        out += "\r\n";
    return out;
}

bool CSMTPAttachment::LoadFile(const std::string& path) {
    // Dropped before any check, so that a failed load cannot leave the previous file's data
    // behind. The names change only on success.
    m_encoded.clear();
    m_encoded.shrink_to_fit();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    // The logger may still be appending; take what the directory entry says.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<unsigned char> raw(static_cast<std::size_t>(size));
    std::size_t got = 0;
    // Reading stops at the size measured above, so bytes appended meanwhile are left out. If the
    // file has shrunk, got holds the smaller count and only that much is encoded.
    while (got < raw.size()) {
        const std::size_t n = std::fread(raw.data() + got, 1, raw.size() - got, f);
        if (n == 0)
            break;
        got += n;
    }
    // Must be asked before fclose, after which f may not be used. It tells a failed read from an
    // early end of file.
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError)
        return false;
    m_encoded = EncodeLines(raw.data(), got);
    const std::size_t slash = path.find_last_of('/');
    m_name = m_fileName = OneLine(slash == std::string::npos ? path : path.substr(slash + 1));
    return true;
}

// ---- CSMTPMessage ------------------------------------------------------------

int CSMTPMessage::AddRecipient(const CSMTPAddress& address, int kind) {
    // The kind indexes a three-element array, hence the range check. The result is the zero-based
    // position within that kind, not across all recipients.
    if (kind < 0 || kind > 2)
        return -1;
    m_recipients[kind].push_back(address);
    return static_cast<int>(m_recipients[kind].size()) - 1;
}

int CSMTPMessage::GetRecipientCount(int kind) const {
    return kind < 0 || kind > 2 ? 0 : static_cast<int>(m_recipients[kind].size());
}

CSMTPAddress CSMTPMessage::GetRecipient(int index, int kind) const {
    // A bad index or kind yields an empty address rather than an error.
    if (kind < 0 || kind > 2 || index < 0 || index >= static_cast<int>(m_recipients[kind].size()))
        return {};
    return m_recipients[kind][static_cast<std::size_t>(index)];
}

// The first attachment changes the whole message: it becomes multipart and its body
// quoted-printable.
int CSMTPMessage::AddAttachment(CSMTPAttachment* attachment) {
    m_attachments.push_back(attachment);
    return static_cast<int>(m_attachments.size()) - 1;
}

// A line holding a single dot ends DATA, so each line that starts with a dot gets a second one,
// which the receiver removes. ".a\r\n.b" becomes "..a\r\n..b".
std::string CSMTPMessage::DotStuff(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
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
    // The raw text is kept because quoted-printable must encode it before any dots are doubled.
    m_rawBody = text;
    m_body = DotStuff(text);
}

std::string CSMTPMessage::QuotedPrintable(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    std::size_t lineLength = 0;
    auto emit = [&](const char* token, std::size_t n) {
        // Stopping at 75 leaves room for the '=' of the soft break within the 76-character limit.
        // With 74 used, a three-character escape moves whole to the next line.
        if (lineLength + n > 75) {
            out += "=\r\n";
            lineLength = 0;
        }
        out.append(token, n);
        lineLength += n;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A blank or tab at the end of a line or of the text is escaped, because mail transport
        // may strip it there.
        const bool atLineEnd = i + 1 == text.size() || (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n');
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\r\n";
            lineLength = 0;
            ++i;
        } else if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !atLineEnd)) {
            const char literal = static_cast<char>(c);
            emit(&literal, 1);
        } else {
            // Also takes a lone CR or LF, so "\n" becomes "=0A" and is no line break on the wire.
            // Byte 0xE9 becomes "=E9".
            const char escaped[3] = {'=', hex[c >> 4], hex[c & 15]};
            emit(escaped, 3);
        }
    }
    return out;
}

bool CSMTPMessage::BodyIsQuotedPrintable() const {
    return !m_attachments.empty() || !IsPlainSevenBit(m_rawBody);
}

std::string CSMTPMessage::BodyCharset() const { return HasEightBit(m_rawBody) ? "windows-1252" : "us-ascii"; }

std::string CSMTPMessage::WireBody() const {
    // Stuffing comes after encoding, since a soft break can put a dot at the start of a new line.
    return BodyIsQuotedPrintable() ? DotStuff(QuotedPrintable(m_rawBody)) : m_body;
}

std::string CSMTPMessage::DateHeader(std::int64_t unixTime) {
    std::tm lt{};
    text::LocalTime(unixTime, lt);
    const long offsetMinutes = lt.tm_gmtoff / 60;
    // Sign and size are printed apart so that both fields stay positive: -210 minutes gives '-', 3
    // and 30, thus "-0330".
    const long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    return text::Format("%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", text::DayAbbr(lt.tm_wday), lt.tm_mday,
                        text::MonthAbbr(lt.tm_mon), lt.tm_year + 1900, lt.tm_hour, lt.tm_min, lt.tm_sec,
                        offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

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
    // Bcc recipients are left out of the header, which every receiver can read.
    const std::string to = joined(To), cc = joined(Cc);
    std::string h = "From: " + OneLine(from.DisplayForm()) + "\r\nTo: " + to + "\r\n";
    if (!cc.empty())
        h += "Cc: " + cc + "\r\n";
    h += "Subject: " + OneLine(subject) + "\r\nDate: " + DateHeader(std::time(nullptr)) + "\r\nX-Mailer: " +
         OneLine(mailerName) + "\r\n";
    if (!replyTo.address.empty())
        h += "Reply-To: " + OneLine(replyTo.DisplayForm()) + "\r\n";
    // The boundary text must match the one in TextBeforeAttachments, AttachmentPartHeader and
    // ClosingBoundary, or a reader cannot find the parts.
    if (!m_attachments.empty())
        h += "MIME-Version: 1.0\r\nContent-type: multipart/mixed; boundary=\"#BOUNDARY#\"\r\n";
    else if (BodyIsQuotedPrintable())
        h += "MIME-Version: 1.0\r\nContent-type: text/plain; charset=" +
             std::string(HasEightBit(m_rawBody) ? "windows-1252" : "US-ASCII") +
             "\r\nContent-Transfer-Encoding: quoted-printable\r\n";
    else
        h += "MIME-Version: 1.0\r\nContent-type: text/plain; charset=US-ASCII\r\n";
    // The empty line ends the header block; what follows it is body.
    return h + "\r\n";
}

// ---- CBase64 -----------------------------------------------------------------

bool CBase64::Encode(const unsigned char* data, std::size_t length, char* output, std::size_t capacity) const {
    if (!output || capacity == 0)
        return false;
    std::size_t at = 0;
    for (std::size_t i = 0; i < length; i += 3) {
        // Three bytes need a capacity of 5. With 4, the call returns false and leaves an empty
        // string.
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

std::string CSMTPMessage::TextBeforeAttachments() const {
    std::string data = BuildHeader();
    if (!m_attachments.empty())
        data += "\r\n--#BOUNDARY#\r\nContent-Type: text/plain; charset=" + BodyCharset() +
                "\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
    return data + WireBody();
}

std::string CSMTPMessage::AttachmentPartHeader(const CSMTPAttachment& a) {
    // The line break right before the dashes belongs to the boundary, not to the preceding part.
    // The empty line at the end separates the part header from the base64 lines.
    return "\r\n\r\n--#BOUNDARY#\r\nContent-Type: application/octet-stream; name=" + MimeParameter(a.Name()) +
           "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=" +
           MimeParameter(a.FileName()) + "\r\n\r\n";
}

// The two trailing dashes mark the last boundary. No line end follows them, so the sender has to
// supply it.
std::string CSMTPMessage::ClosingBoundary() const { return m_attachments.empty() ? "" : "\r\n--#BOUNDARY#--"; }

#pragma once
// An e-mail message as the SMTP client sends it: addresses, the header block,
// quoted-printable and dot-stuffed body, base64 attachments. Text only: no
// network and no TLS here.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CSMTPAddress {
public:
    CSMTPAddress() = default;
    CSMTPAddress(std::string mailbox, std::string friendlyName = {})
        : name(std::move(friendlyName)), address(std::move(mailbox)) {}

    // "name <address>", or the address alone when there is no name.
    std::string DisplayForm() const;

    std::string name;
    std::string address;
};

class CSMTPAttachment {
public:
    // Reads and encodes the whole file; false (and no data) when it cannot be read.
    bool LoadFile(const std::string& path);

    const std::string& Name() const { return m_name; }
    const std::string& FileName() const { return m_fileName; }
    const std::string& EncodedData() const { return m_encoded; }
    std::size_t EncodedLength() const { return m_encoded.size(); }

    // Base64 in 76-character lines, each ending in CR LF; one more CR LF when the
    // data fill the last line exactly.
    static std::string EncodeLines(const unsigned char* data, std::size_t length);

private:
    std::string m_name;
    std::string m_fileName;
    std::string m_encoded;
};

class CSMTPMessage {
public:
    enum RecipientKind { To = 0, Cc = 1, Bcc = 2 };

    CSMTPMessage() = default;
    virtual ~CSMTPMessage() = default;

    int AddRecipient(const CSMTPAddress& address, int kind = To);
    int GetRecipientCount(int kind = To) const;
    CSMTPAddress GetRecipient(int index, int kind = To) const;

    // The caller keeps the attachment alive until the message has been sent.
    int AddAttachment(CSMTPAttachment* attachment);
    const std::vector<CSMTPAttachment*>& Attachments() const { return m_attachments; }

    // Stores the body dot-stuffed; the caller supplies CR LF line ends.
    void SetBody(const std::string& text);
    const std::string& Body() const { return m_body; }
    const std::string& RawBody() const { return m_rawBody; }

    // True when the body goes out quoted-printable (always in a multipart
    // message, otherwise only when it holds 8-bit bytes or overlong lines).
    bool BodyIsQuotedPrintable() const;
    // The body as it is sent after DATA's header, dot-stuffed.
    std::string WireBody() const;
    // "us-ascii" for 7-bit text, "windows-1252" otherwise.
    std::string BodyCharset() const;

    virtual std::string BuildHeader() const;
    // What follows DATA up to the first attachment: the header block, in a
    // multipart message the text part's header, then the body.
    std::string TextBeforeAttachments() const;
    // The part header that goes before an attachment's encoded lines.
    static std::string AttachmentPartHeader(const CSMTPAttachment& attachment);
    // The closing boundary of a multipart message (empty otherwise).
    std::string ClosingBoundary() const;

    CSMTPAddress from;
    std::string subject;
    std::string mailerName = "CSMTPConnection v1.3";
    CSMTPAddress replyTo;

    static std::string DotStuff(const std::string& text);
    static std::string QuotedPrintable(const std::string& text);
    // "Fri, 18 Dec 2026 10:30:00 +0100" for the given time, in local time.
    static std::string DateHeader(std::int64_t unixTime);

private:
    std::vector<CSMTPAddress> m_recipients[3];
    std::vector<CSMTPAttachment*> m_attachments;
    std::string m_body;
    std::string m_rawBody;
};

class CBase64 {
public:
    virtual ~CBase64() = default;
    // Base64 without line breaks into a bounded, zero-terminated buffer.
    bool Encode(const unsigned char* data, std::size_t length, char* output, std::size_t capacity) const;
    static std::string Encode(const unsigned char* data, std::size_t length);
};

// A header value on one line: CR and LF become blanks.
std::string SmtpOneLine(std::string text);
bool SmtpHasLineBreakOrNul(const std::string& text);
// False for a mailbox that would break out of "MAIL FROM:<...>" or "RCPT TO:<...>":
// line breaks, NUL or angle brackets.
bool IsSendableMailbox(const std::string& address);

#pragma once
// A small synchronous SMTP client: one session, AUTH LOGIN, one message with
// base64 attachments. Optional TLS (STARTTLS or implicit) through OpenSSL.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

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

enum class SmtpTlsMode : std::uint8_t {
    StartTlsWhenOffered = 0,
    Implicit = 1,  // SMTPS, usually port 465
    Never = 2,
};

class CSMTPConnection {
public:
    CSMTPConnection();
    virtual ~CSMTPConnection();
    CSMTPConnection(const CSMTPConnection&) = delete;
    CSMTPConnection& operator=(const CSMTPConnection&) = delete;

    // Both absent/empty, or both non-empty; a mixture is refused.
    bool SetCredentials(const char* user, const char* password);
    void SetTls(SmtpTlsMode mode, bool requireTls, std::string caFile = {});
    void SetReplyTimeout(unsigned ms) { m_replyTimeoutMs = ms; }
    void SetPollInterval(unsigned ms) { m_pollMs = ms; }

    bool Connect(const std::string& host, unsigned port);
    bool SendMessage(const CSMTPMessage& message);
    bool Disconnect();

    bool IsConnected() const { return m_connected; }
    bool IsTls() const { return m_ssl != nullptr; }
    int LastReplyCode() const { return m_lastCode; }
    // The reply, or the part of it received, that made the latest read fail.
    const std::string& LastResponse() const { return m_lastResponse; }
    // A sentence for people on why the latest operation failed (never holds a secret).
    const std::string& LastError() const { return m_lastError; }
    // The extension lines of the server's EHLO reply (empty after HELO).
    const std::vector<std::string>& Extensions() const { return m_extensions; }

protected:
    virtual bool ReadCommandResponse(int expectedCode);
    virtual bool ReadResponse(std::string& reply, const char* terminator, int expectedCode,
                              std::size_t initialCapacity, std::size_t growth);
    // >0 bytes read, 0 nothing yet, -1 error, -2 closed by the peer. Virtual so
    // the reply reader can be fed without a socket.
    virtual long ReceiveSome(char* buffer, std::size_t capacity);

private:
    bool SendText(const std::string& text);
    bool Command(const std::string& text, int expectedCode, const char* what);
    bool Greet();
    bool StartTls(const std::string& host);
    bool HasExtension(const std::string& keyword) const;
    void Fail(const std::string& error);
    void CloseSocket();

    std::string m_user;
    std::string m_password;
    SmtpTlsMode m_tlsMode = SmtpTlsMode::StartTlsWhenOffered;
    bool m_requireTls = false;
    std::string m_caFile;
    int m_socket = -1;
    bool m_connected = false;
    std::string m_lastResponse;
    std::string m_lastError;
    std::string m_reply;  // the latest complete reply
    std::vector<std::string> m_extensions;
    unsigned m_replyTimeoutMs = 2000;
    unsigned m_pollMs = 250;
    int m_lastCode = 0;
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
};

#pragma once
// A small synchronous SMTP client: one session, AUTH LOGIN, one message with
// base64 attachments. Optional TLS (STARTTLS or implicit) through OpenSSL.

#include "base/PlatformSocket.h"
#include "mail/SMTPMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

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

    // Both absent/empty, or both non-empty; a mixture is refused. The password
    // goes only over TLS, unless TLS is set to Never.
    bool SetCredentials(const char* user, const char* password);
    void SetTls(SmtpTlsMode mode, bool requireTls, std::string caFile = {});
    // How long a whole reply may take to arrive; it may hold at most 64 KiB.
    void SetReplyTimeout(unsigned ms) { m_replyTimeoutMs = ms; }
    void SetPollInterval(unsigned ms) { m_pollMs = ms; }
    // How long the TCP connect may take.
    void SetConnectTimeout(unsigned ms) { m_connectTimeoutMs = ms; }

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
    platform::SocketHandle m_socket = platform::kNoSocket;
    bool m_connected = false;
    std::string m_lastResponse;
    std::string m_lastError;
    std::string m_reply;  // the latest complete reply
    std::vector<std::string> m_extensions;
    unsigned m_replyTimeoutMs = 2000;
    unsigned m_pollMs = 250;
    unsigned m_connectTimeoutMs = 15000;
    int m_lastCode = 0;
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
};

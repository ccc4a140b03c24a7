/*
 * Carries on an SMTP session with one server: connects, turns on TLS as the settings ask, logs in,
 * sends mails and says goodbye. Sockets and waiting are left to the platform layer, the collecting
 * of replies to CSMTPReplyReader and the mail text to CSMTPMessage. SMTP text passes only through
 * SendText and ReceiveSome, so the steps above them are the same with and without m_ssl.
 * ReadResponse leaves its outcome in m_lastCode, m_reply and m_lastResponse, from which those
 * steps word m_lastError. Connect has to succeed before SendMessage can be used.
 */
#include "mail/SMTPConnection.h"

#include "mail/SMTPReply.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {

std::string OpenSslError() {
    // The oldest entry is taken, as it is nearest to the cause; the rest is dropped so that it
    // does not turn up in a later report.
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (!e)
        return "unknown error";
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return buf;
}

}  // namespace

// ---- CSMTPConnection ---------------------------------------------------------

CSMTPConnection::CSMTPConnection() = default;

CSMTPConnection::~CSMTPConnection() {
    if (m_connected)
        Disconnect();
    CloseSocket();
    if (m_ctx)
        SSL_CTX_free(m_ctx);
    OPENSSL_cleanse(m_password.data(), m_password.size());
}

bool CSMTPConnection::SetCredentials(const char* user, const char* password) {
    const bool noUser = !user || !*user, noPassword = !password || !*password;
    // Half a pair changes nothing and is reported as false; two empty values are valid and mean no
    // login.
    if (noUser != noPassword)
        return false;
    OPENSSL_cleanse(m_password.data(), m_password.size());
    m_user = noUser ? "" : user;
    m_password = noPassword ? "" : password;
    return true;
}

void CSMTPConnection::SetTls(SmtpTlsMode mode, bool requireTls, std::string caFile) {
    m_tlsMode = mode;
    m_requireTls = requireTls;
    m_caFile = std::move(caFile);
}

void CSMTPConnection::Fail(const std::string& error) { m_lastError = error; }

void CSMTPConnection::CloseSocket() {
    // The closing notice of TLS is written through the socket, so this has to come before
    // SocketClose. Setting m_ssl to null keeps a second call from freeing it again.
    if (m_ssl) {
        platform::SocketWriteGuard guard;
        SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    platform::SocketClose(m_socket);
}

// Above 0 is a byte count, 0 means nothing yet, -1 failure and -2 an end by the server.
// ReadResponse reads the result of SocketReceive by the same scheme.
long CSMTPConnection::ReceiveSome(char* buffer, std::size_t capacity) {
    if (capacity == 0)
        return 0;
    if (m_ssl) {
        platform::SocketWriteGuard guard;
        const int n = SSL_read(m_ssl, buffer, static_cast<int>(std::min<std::size_t>(capacity, 1 << 30)));
        if (n > 0)
            return n;
        const int e = SSL_get_error(m_ssl, n);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
            return 0;
        return e == SSL_ERROR_ZERO_RETURN ? -2 : -1;
    }
    return platform::SocketReceive(m_socket, buffer, capacity);
}

// True means that all bytes were handed over, not that the server accepted them; that shows only
// in its next reply.
bool CSMTPConnection::SendText(const std::string& text) {
    if (m_socket == platform::kNoSocket)
        return false;
    std::size_t sent = 0;
    auto last = std::chrono::steady_clock::now();
    while (sent < text.size()) {
        long n;
        platform::SocketReady waitFor = platform::SocketReady::Write;
        if (m_ssl) {
            platform::SocketWriteGuard guard;
            // A retry must pass the same data as the unfinished call, which OpenSSL demands. It
            // does, because sent changes only after a positive result.
            const int r = SSL_write(m_ssl, text.data() + sent, static_cast<int>(std::min<std::size_t>(text.size() - sent, 1 << 20)));
            n = r;
            if (r <= 0) {
                const int e = SSL_get_error(m_ssl, r);
                // TLS can need input before it is able to write, so the direction of the wait
                // follows what it asked for.
                if (e == SSL_ERROR_WANT_READ)
                    waitFor = platform::SocketReady::Read, n = 0;
                else if (e == SSL_ERROR_WANT_WRITE)
                    n = 0;
                else
                    n = -1;
            }
        } else {
            n = platform::SocketSend(m_socket, text.data() + sent, text.size() - sent);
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
        // Counted from the last progress, so a slow but steady transfer is not cut off.
        if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(m_replyTimeoutMs)) {
            Fail("The mail server stopped taking data.");
            return false;
        }
        platform::SocketWait(m_socket, waitFor, m_pollMs);
    }
    return true;
}

bool CSMTPConnection::ReadCommandResponse(int expectedCode) {
    std::string reply;
    return ReadResponse(reply, "\r\n", expectedCode, 256, 4096);
}

bool CSMTPConnection::ReadResponse(std::string& reply, const char* terminator, int expectedCode,
                                   std::size_t initialCapacity, std::size_t growth) {
    using clock = std::chrono::steady_clock;
    // The whole reply within the time-out: a server that trickles it must not hold us.
    const auto deadline = clock::now() + std::chrono::milliseconds(m_replyTimeoutMs);
    CSMTPReplyReader reader(terminator, initialCapacity, growth);
    // Hands out what has arrived so far, and sets the code to 0 so that callers keep this error
    // text instead of reporting a refusal.
    auto failWith = [&](const std::string& error) {
        reply = reader.Received();
        m_lastResponse = reply;
        m_lastCode = 0;
        Fail(error);
        return false;
    };
    for (;;) {
        // The cast drops fractions, so less than one millisecond left already counts as over.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0)
            return failWith(reader.ReceivedSize() ? "The mail server did not finish its reply in time."
                                                  : "The mail server did not answer in time.");
        std::size_t room = 0;
        // Received bytes go straight into the reader's own space. Took is then told how many
        // really came, and is not called in a turn without data.
        char* at = reader.Room(room);
        const long n = ReceiveSome(at, room);
        if (n == -1)
            return failWith("Reading from the mail server failed.");
        if (n == -2)
            return failWith("The mail server closed the connection.");
        if (n == 0) {
            // Waits no longer than the deadline allows: with 40 ms left and a step of 100, it
            // waits 40. m_pollMs must be at least 1, as std::clamp needs its bounds in order.
            platform::SocketWait(m_socket, platform::SocketReady::Read,
                                 static_cast<unsigned>(std::clamp<long long>(left.count(), 1, m_pollMs)));
            continue;
        }
        const CSMTPReplyReader::State state = reader.Took(static_cast<std::size_t>(n));
        if (state == CSMTPReplyReader::State::Complete)
            break;
        if (state == CSMTPReplyReader::State::TooLong)
            return failWith("The mail server's reply is longer than 64 KiB.");
    }
    reply = reader.Reply();
    const int code = CSMTPReplyReader::Code(reply);
    // Code and reply are stored for wanted and unwanted answers alike; Greet takes the reply apart
    // after a success and looks at the code after a failure.
    m_lastCode = code;
    m_reply = reply;
    if (code == expectedCode)
        return true;
    m_lastResponse = reply;
    Fail("The mail server answered: " + SmtpOneLine(reply));
    return false;
}

bool CSMTPConnection::Command(const std::string& text, int expectedCode, const char* what) {
    if (!SendText(text))
        return false;
    if (ReadCommandResponse(expectedCode))
        return true;
    // Runs only after ReadResponse, so m_lastCode belongs to this very command; with 0 its own
    // error text is kept.
    if (what && m_lastCode != 0)
        Fail(std::string(what) + " was refused: " + SmtpOneLine(m_lastResponse));
    return false;
}

bool CSMTPConnection::HasExtension(const std::string& keyword) const {
    for (const std::string& line : m_extensions) {
        // For a line without a blank, find gives npos and the whole line is the word. Only this
        // copy is put in capitals; the stored line stays as the server sent it.
        std::string word = line.substr(0, line.find(' '));
        for (char& c : word)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (word == keyword)
            return true;
    }
    return false;
}

bool CSMTPConnection::Greet() {
    // The cut to 100 characters keeps the EHLO line well within the 512 that SMTP allows for a
    // command.
    const std::string host = platform::LocalHostName().substr(0, 100);
    m_extensions.clear();
    if (!SendText(std::string("EHLO ") + host + "\r\n"))
        return false;
    if (ReadCommandResponse(250)) {
        // The extension keywords: every line of the reply after the greeting line.
        for (std::size_t at = 0, line = 0; at < m_reply.size(); ++line) {
            std::size_t end = m_reply.find("\r\n", at);
            if (end == std::string::npos)
                end = m_reply.size();
            // A line needs something behind code and separator. For a bare 250 the unsigned end -
            // at - 4 would wrap round to a huge length.
            if (line > 0 && end - at > 4)
                m_extensions.push_back(m_reply.substr(at + 4, end - at - 4));
            at = end + 2;
        }
        return true;
    }
    // A 421, for instance, says that the server is closing the session, so HELO would be
    // pointless.
    if (m_lastCode < 500 || m_lastCode > 599)
        return false;
    // An old server without the extensions.
    return Command(std::string("HELO ") + host + "\r\n", 250, "HELO");
}

bool CSMTPConnection::StartTls(const std::string& host) {
    // Made on first use and shared by later connections of this object. It is set back to null on
    // failure, so that no context without certificates is kept.
    if (!m_ctx) {
        m_ctx = SSL_CTX_new(TLS_client_method());
        if (!m_ctx) {
            Fail("TLS could not be set up: " + OpenSslError());
            return false;
        }
        SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION);
        // Makes SSL_connect fail if the certificate does not lead to a trusted root. The host
        // checks below add that it was issued for this server.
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
    if (!m_ssl || SSL_set_fd(m_ssl, static_cast<int>(m_socket)) != 1) {
        Fail("TLS could not be set up: " + OpenSslError());
        return false;
    }
    // An address is compared with the IP entries of the certificate; only a DNS name may also be
    // sent as the server name.
    if (platform::IsIpAddressText(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), host.c_str());
    } else {
        SSL_set_tlsext_host_name(m_ssl, host.c_str());
        SSL_set1_host(m_ssl, host.c_str());
    }
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        int r;
        {
            platform::SocketWriteGuard guard;
            r = SSL_connect(m_ssl);
        }
        if (r == 1)
            return true;
        const int e = SSL_get_error(m_ssl, r);
        // m_ssl is freed here and not left to CloseSocket, because SSL_shutdown must not be called
        // after a fatal handshake error.
        if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
            const long verify = SSL_get_verify_result(m_ssl);
            Fail(verify != X509_V_OK ? std::string("The mail server's certificate was not accepted: ") +
                                           X509_verify_cert_error_string(verify)
                                     : "The TLS handshake with the mail server failed: " + OpenSslError());
            SSL_free(m_ssl);
            m_ssl = nullptr;
            return false;
        }
        // last is set once, so this limits the handshake as a whole. With a reply time-out of 500
        // ms the limit is still 2000.
        if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(std::max(m_replyTimeoutMs, 2000u))) {
            Fail("The TLS handshake with the mail server timed out.");
            SSL_free(m_ssl);
            m_ssl = nullptr;
            return false;
        }
        platform::SocketWait(m_socket,
                             e == SSL_ERROR_WANT_READ ? platform::SocketReady::Read : platform::SocketReady::Write,
                             m_pollMs);
    }
}

bool CSMTPConnection::Connect(const std::string& host, unsigned port) {
    m_lastError.clear();
    m_lastResponse.clear();
    if (m_connected || m_socket != platform::kNoSocket) {
        Fail("The connection is already open.");
        return false;
    }
    if (host.empty() || SmtpHasLineBreakOrNul(host) || port == 0 || port > 65535) {
        Fail("The mail server's name or port is not valid.");
        return false;
    }
    // These two settings can never be met together, so the call ends before any traffic.
    if (m_tlsMode == SmtpTlsMode::Never && m_requireTls) {
        Fail("TLS is required, but the connection is set never to use it.");
        return false;
    }
    std::string reason;
    // Every outcome but Connected ends the call here with an error text of its own.
    switch (platform::TcpConnect(host, port, m_connectTimeoutMs, m_socket, reason)) {
    case platform::ConnectResult::Connected:
        break;
    case platform::ConnectResult::NoSocket:
        Fail("No network socket could be created.");
        return false;
    case platform::ConnectResult::HostNotFound:
        Fail("The mail server \"" + host + "\" could not be found.");
        return false;
    case platform::ConnectResult::Failed:
        Fail("Could not connect to " + host + ":" + std::to_string(port) + " (" + reason + ").");
        return false;
    }
    // m_connected is still false at this point, so a failed handshake closes the socket without a
    // QUIT.
    if (m_tlsMode == SmtpTlsMode::Implicit && !StartTls(host)) {
        CloseSocket();
        return false;
    }
    m_connected = true;

    // Closes the session without losing the reason for the failure.
    auto abandon = [this]() {
        // Disconnect exchanges QUIT and its reply through the same fields, so the first error has
        // to be saved and put back.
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
            Fail("The mail server refused the connection: " + SmtpOneLine(m_lastResponse));
        return abandon();
    }
    if (!Greet())
        return abandon();
    // m_ssl is already set with implicit TLS. After a HELO the extension list is empty, so
    // STARTTLS is not tried then.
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
    // With implicit TLS m_ssl is always set by now, so this catches a server that did not list
    // STARTTLS.
    if (!m_user.empty() && !m_ssl && m_tlsMode != SmtpTlsMode::Never) {
        // Only a connection set never to use TLS may carry the password in clear.
        Fail("the server offers no TLS; the password is not sent");
        return abandon();
    }
    // Reached without TLS only if no user is set or the mode is Never, and Never with required TLS
    // was refused at the start. So this serves sessions without a login.
    if (m_requireTls && !m_ssl) {
        Fail("The mail server does not offer TLS, and TLS is required.");
        return abandon();
    }
    if (!m_user.empty() && !m_password.empty()) {
        // The limit fits the buffer below: 375 / 3 * 4 = 500 characters and the zero byte make
        // 501.
        if (m_user.size() > 375 || m_password.size() > 375) {
            Fail("The user name or the password is too long.");
            return abandon();
        }
        CBase64 base64;
        char encoded[501];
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
            Fail(m_lastCode ? "The mail server did not accept the user name and password: " + SmtpOneLine(m_lastResponse)
                            : m_lastError);
            return abandon();
        }
    }
    return true;
}

bool CSMTPConnection::SendMessage(const CSMTPMessage& message) {
    m_lastError.clear();
    if (!m_connected) {
        Fail("There is no open connection to the mail server.");
        return false;
    }
    auto badAddress = [this](const CSMTPAddress& a) {
        if (IsSendableMailbox(a.address))
            return false;
        Fail("The address \"" + SmtpOneLine(a.address) + "\" is not valid.");
        return true;
    };
    // The sender is checked before the first command; each recipient is checked only when its turn
    // comes, after MAIL FROM.
    if (badAddress(message.from))
        return false;
    if (!Command("MAIL FROM:<" + message.from.address + ">\r\n", 250, "The sender"))
        return false;
    // All three lists go into the envelope, whatever the headers show.
    for (int kind = 0; kind < 3; ++kind)
        for (int i = 0; i < message.GetRecipientCount(kind); ++i) {
            const CSMTPAddress r = message.GetRecipient(i, kind);
            if (badAddress(r) || !Command("RCPT TO:<" + r.address + ">\r\n", 250, "The recipient"))
                return false;
        }
    if (!Command("DATA\r\n", 354, "DATA"))
        return false;
    if (!SendText(message.TextBeforeAttachments()))
        return false;
    // The encoded attachment goes out as it is held, without another copy.
    for (const CSMTPAttachment* a : message.Attachments())
        if (!SendText(CSMTPMessage::AttachmentPartHeader(*a)) || !SendText(a->EncodedData()))
            return false;
    // The dot must stand alone on its line to end the mail, hence the line end in front of it.
    if (!SendText(message.ClosingBoundary() + "\r\n.\r\n"))
        return false;
    // Only this reply shows that the server has taken the mail. If it is missing because of a
    // time-out, the result is false, yet the mail may still be delivered.
    if (ReadCommandResponse(250))
        return true;
    if (m_lastCode)
        Fail("The mail server refused the message: " + SmtpOneLine(m_lastResponse));
    return false;
}

// The result tells only whether QUIT was answered with 221; the socket is closed either way, so
// Connect can be called afresh after a lost session.
bool CSMTPConnection::Disconnect() {
    bool ok = false;
    if (m_connected) {
        ok = SendText("QUIT\r\n") && ReadCommandResponse(221);
        m_connected = false;
    }
    CloseSocket();
    return ok;
}

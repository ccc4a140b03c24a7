/*
 * Converts the e-mail settings to and from a block of exactly kSize bytes. Both directions use the
 * same kOff offsets, so Serialize and Deserialize must change together.
 */
#include "app/EmailNotificationRecord.h"

#include <cstring>

namespace {

// Low byte first on any host: 587 becomes 4B 02 00 00, and GetU32 reverses it.
void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

template <std::size_t N>
void PutText(std::uint8_t* p, const char (&text)[N]) {
    // Only up to the first zero; the field's tail is always zero on disk.
    const std::size_t n = strnlen(text, N - 1);
    // Copies no terminator; the zeros come from Serialize, which clears the whole block first.
    std::memcpy(p, text, n);
}

template <std::size_t N>
void GetText(char (&text)[N], const std::uint8_t* p) {
    std::memcpy(text, p, N);
    // Ends the text even if the stored field is full, so the strnlen below finds at most N - 1
    // characters.
    text[N - 1] = '\0';
    const std::size_t n = strnlen(text, N);
    // Clears whatever followed the first zero in the data.
    std::memset(text + n, 0, N - n);
}

}  // namespace

void EmailNotificationRecord::Serialize(std::uint8_t (&out)[kSize]) const {
    std::memset(out, 0, kSize);
    PutText(out + kOffServer, server);
    PutU32(out + kOffPort, port);
    out[kOffRequiresAuth] = requiresAuth ? 1 : 0;
    PutText(out + kOffUser, user);
    PutText(out + kOffPassword, password);
    out[kOffEnabled] = enabled ? 1 : 0;
    out[kOffOnlyWhenFinished] = onlyWhenFinished ? 1 : 0;
    PutU32(out + kOffInterval, interval);
    PutText(out + kOffTo, to);
    PutText(out + kOffFrom, from);
    PutText(out + kOffReplyTo, replyTo);
    PutText(out + kOffSubject, subject);
    PutText(out + kOffMessage, message);
    out[kOffAttachLog] = attachLog ? 1 : 0;
    out[kOffTlsMode] = tlsMode;
    out[kOffRequireTls] = requireTls ? 1 : 0;
}

bool EmailNotificationRecord::Deserialize(const std::uint8_t* data, std::size_t size) {
    // Refused before a field is touched, so the record keeps its former values.
    if (data == nullptr || size != kSize)
        return false;
    GetText(server, data + kOffServer);
    port = GetU32(data + kOffPort);
    // Any non-zero byte reads as true, though Serialize writes only 0 or 1.
    requiresAuth = data[kOffRequiresAuth] != 0;
    GetText(user, data + kOffUser);
    GetText(password, data + kOffPassword);
    enabled = data[kOffEnabled] != 0;
    onlyWhenFinished = data[kOffOnlyWhenFinished] != 0;
    interval = GetU32(data + kOffInterval);
    GetText(to, data + kOffTo);
    GetText(from, data + kOffFrom);
    GetText(replyTo, data + kOffReplyTo);
    GetText(subject, data + kOffSubject);
    GetText(message, data + kOffMessage);
    attachLog = data[kOffAttachLog] != 0;
    // An unknown mode from a later version falls back to the default.
    tlsMode = data[kOffTlsMode] <= kTlsNever ? data[kOffTlsMode] : kTlsStartTls;
    requireTls = data[kOffRequireTls] != 0;
    return true;
}

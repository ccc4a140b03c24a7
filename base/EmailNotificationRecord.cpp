/*
 * Copies the settings to and from a fixed 2064-byte layout, field by field at the header's
 * offsets, so the struct's own padding and member order never reach the stored bytes. Both
 * directions must name the same offset for a field, or stored records stop reading back.
 */
#include "base/EmailNotificationRecord.h"

#include "base/LittleEndian.h"

#include <cstring>

using le::GetText;
using le::GetU32;
using le::PutText;
using le::PutU32;

void EmailNotificationRecord::Serialize(std::uint8_t (&out)[kSize]) const {
    // Bytes 391 and 2063 belong to no field; clearing everything first gives them a fixed value
    // instead of whatever the buffer held.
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
    PutText(out + kOffCaFile, caFile);
}

bool EmailNotificationRecord::Deserialize(const std::uint8_t* data, std::size_t size) {
    // Checked before the first field is touched, so a refused record leaves the current settings
    // intact.
    if (data == nullptr || size != kSize)
        return false;
    GetText(server, data + kOffServer);
    port = GetU32(data + kOffPort);
    // Any non-zero byte counts as true, though Serialize writes only 0 or 1.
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
    GetText(caFile, data + kOffCaFile);
    return true;
}

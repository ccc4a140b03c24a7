#pragma once
// E-mail notification settings, stored whole as a 2064-byte record. The
// password field is never stored as it stands (see MainSettings).

#include <cstddef>
#include <cstdint>

struct EmailNotificationRecord {
    char server[128] = {};
    std::uint32_t port = 25;
    bool requiresAuth = false;
    char user[128] = {};
    char password[128] = {};
    bool enabled = false;
    bool onlyWhenFinished = true;
    std::uint32_t interval = 28800;  // seconds
    char to[128] = {};
    char from[128] = {};
    char replyTo[128] = {};
    char subject[128] = {};
    char message[1024] = {};
    bool attachLog = true;
    std::uint8_t tlsMode = 0;  // 0 STARTTLS when offered, 1 implicit TLS (SMTPS), 2 never
    bool requireTls = false;
    char caFile[128] = {};  // PEM file of the certificates to trust besides the system's; empty: only those

    static constexpr std::uint8_t kTlsStartTls = 0;
    static constexpr std::uint8_t kTlsImplicit = 1;
    static constexpr std::uint8_t kTlsNever = 2;

    static constexpr std::size_t kSize = 2064;

    // Byte offsets of the stored record.
    static constexpr std::size_t kOffServer = 0;
    static constexpr std::size_t kOffPort = 128;
    static constexpr std::size_t kOffRequiresAuth = 132;
    static constexpr std::size_t kOffUser = 133;
    static constexpr std::size_t kOffPassword = 261;
    static constexpr std::size_t kOffEnabled = 389;
    static constexpr std::size_t kOffOnlyWhenFinished = 390;
    static constexpr std::size_t kOffInterval = 392;
    static constexpr std::size_t kOffTo = 396;
    static constexpr std::size_t kOffFrom = 524;
    static constexpr std::size_t kOffReplyTo = 652;
    static constexpr std::size_t kOffSubject = 780;
    static constexpr std::size_t kOffMessage = 908;
    static constexpr std::size_t kOffAttachLog = 1932;
    static constexpr std::size_t kOffTlsMode = 1933;
    static constexpr std::size_t kOffRequireTls = 1934;
    static constexpr std::size_t kOffCaFile = 1935;

    void Serialize(std::uint8_t (&out)[kSize]) const;
    // Fails (leaving the record as it was) unless size == kSize; texts always end zero-terminated.
    bool Deserialize(const std::uint8_t* data, std::size_t size);
};

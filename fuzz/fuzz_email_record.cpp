// The stored e-mail notification record: same round trip as the settings record.

#include "base/EmailNotificationRecord.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>

// Hands the raw input to Deserialize. After a refusal the record must serialise to the same bytes
// as before the call. After success, two serialise passes with a parse between them must agree,
// and each text field must contain its ending zero.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    static std::uint8_t before[EmailNotificationRecord::kSize], once[EmailNotificationRecord::kSize],
        twice[EmailNotificationRecord::kSize];
    EmailNotificationRecord r;
    r.Serialize(before);
    if (!r.Deserialize(data, size)) {
        r.Serialize(once);
        FUZZ_CHECK(std::memcmp(before, once, sizeof once) == 0);
        return 0;
    }
    r.Serialize(once);
    EmailNotificationRecord again;
    // Comparison starts from the first Serialize, not from the input, so parsing may normalise
    // values.
    FUZZ_CHECK(again.Deserialize(once, sizeof once));
    again.Serialize(twice);
    FUZZ_CHECK(std::memcmp(once, twice, sizeof once) == 0);
    for (const char* text : {again.server, again.user, again.password, again.to, again.from, again.replyTo,
                             again.subject})
        FUZZ_CHECK(std::memchr(text, 0, 128) != nullptr);
    FUZZ_CHECK(std::memchr(again.message, 0, sizeof again.message) != nullptr);
    return 0;
}

// Writes the seed corpora into fuzz/corpus/<target>/ (run by scripts/fuzz
// --seeds; the files are kept in the repository).

#include "base/EmailNotificationRecord.h"
#include "base/SettingsRecord.h"
#include "log/CLeqData.h"
#include "log/LeqFormat.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
// Set by main before the first seed is written, as every Put builds its path from it.
std::string g_root;

// Creates the target's folder when needed and replaces a file of the same name. A failed open or a
// short write ends the program with status 1.
void Put(const std::string& target, const std::string& name, const Bytes& b) {
    const std::string dir = g_root + "/" + target;
    std::filesystem::create_directories(dir);
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    // An empty seed skips fwrite and still leaves an empty file.
    if (!f || (b.size() && std::fwrite(b.data(), 1, b.size(), f) != b.size())) {
        std::perror(name.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

// Takes the string's own length, so zero bytes inside it are written too.
void Put(const std::string& target, const std::string& name, const std::string& s) {
    Put(target, name, Bytes(s.begin(), s.end()));
}

// Two control bytes, then the text.
std::string Ctl(int a, int b, const std::string& text) {
    // The fill constructor keeps a control byte of zero, where a plain C string would end.
    return std::string(1, char(a)) + std::string(1, char(b)) + text;
}

// Lowest byte first on every machine: 0x1257CA01 becomes 01 CA 57 12.
void U32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}
// Copies the bit pattern, so a NaN or infinity reaches the file unchanged.
void F32(Bytes& b, float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    U32(b, u);
}
// The low half goes first, which makes the eight bytes little-endian as a whole.
void F64(Bytes& b, double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    U32(b, std::uint32_t(u));
    U32(b, std::uint32_t(u >> 32));
}

// The record count is written as given and not compared with what the caller appends, which lets a
// seed announce a count that differs from its records.
Bytes Header(std::uint32_t magic, bool withFlags, std::uint32_t records) {
    LogHeader h;
    h.magic = magic;
    h.startTime = 1766000000;
    h.micSensitivityStart = h.micSensitivityEnd = 0.05;
    h.micClass = 1;
    h.recordCount = records;
    std::uint8_t img[LogHeader::kSize];
    EncodeHeader(h, img);
    Bytes b(img, img + LogHeader::kSize);
    // These four bytes sit right after the magic, so all later fields move down by four.
    if (!withFlags)
        b.erase(b.begin() + 4, b.begin() + 8);  // the oldest headers lack `flags`
    return b;
}

// Appends the block to b, so it must be called after Header and before the first Record.
void Info(Bytes& b, std::uint32_t guideline, std::uint32_t version) {
    LogInfoBlock info = MakeDefaultInfo();
    info.infoVersion = version;
    info.guideline = guideline;
    info.logInterval = 10;
    SetTextField(info.event, "Seed night");
    if (guideline == leq::kGuidelineBritish)
        SetBritishParams(info, BritishParams{900, 0, 60});
    std::uint8_t img[LogInfoBlock::kSize];
    EncodeInfo(info, img);
    b.insert(b.end(), img, img + LogInfoBlock::kSize);
}

void Record(Bytes& b, std::size_t size, std::uint32_t elapsed) {
    LogRecord r{elapsed, 60.5f, 92.0f, 75.0f, 80.0f, 80.0f, 81.0f, 10.0f, 0, 110.0f, 0};
    std::uint8_t img[LogRecord::kSize];
    EncodeRecord(r, img);
    if (size == LogRecord::kSize) {
        b.insert(b.end(), img, img + size);
        return;
    }
    U32(b, elapsed);
    F32(b, 60.5f);
    F32(b, 92.0f);
    F32(b, 75.0f);
    F32(b, 80.0f);
    if (size == 29)
        F32(b, 81.0f);
    b.push_back(elapsed == 20 ? 1 : 0);
}

void LeqSeeds() {
    struct Layout {
        const char* name;
        std::uint32_t magic;
        bool flags, block;
        std::size_t record;
    };
    const Layout layouts[] = {{"current", leq::kMagicCurrent, true, true, 39},
                              {"v41", leq::kMagic41, true, true, 29},
                              {"v40", leq::kMagic40, true, false, 29},
                              {"v39", leq::kMagic39, false, false, 39},
                              {"v38", leq::kMagic38, false, false, 24}};
    // The three records below must match the count of 3 passed to Header.
    for (const Layout& l : layouts) {
        Bytes b = Header(l.magic, l.flags, 3);
        if (l.block)
            Info(b, leq::kGuidelineGeneric, leq::kInfoVersion);
        for (std::uint32_t t : {10u, 20u, 30u})
            Record(b, l.record, t);
        Put("fuzz_leq_load", std::string(l.name) + ".leq", b);
    }
    // Guideline variants and the interrupted header of a running log.
    for (auto [name, guideline, version] : {std::tuple{"british", leq::kGuidelineBritish, leq::kInfoVersion},
                                            std::tuple{"swedish1", leq::kGuidelineSwedishFirst, leq::kInfoVersionOld},
                                            std::tuple{"swedish", leq::kGuidelineSwedish, leq::kInfoVersion}}) {
        Bytes b = Header(leq::kMagicCurrent, true, 2);
        Info(b, guideline, version);
        Record(b, 39, 10);
        Record(b, 39, 20);
        Put("fuzz_leq_load", std::string(name) + ".leq", b);
    }
    // The header says 0 records, although one whole record and 17 further bytes follow, as in a
    // log that was never closed.
    Bytes running = Header(leq::kMagicCurrent, true, 0);
    Info(running, leq::kGuidelineGeneric, leq::kInfoVersion);
    Record(running, 39, 10);
    running.resize(running.size() + 17, 0);  // a record cut off by the crash
    Put("fuzz_leq_load", "running.leq", running);
}

// Crafted logs for the compliance engine and the graph's arithmetic: profile, class, shape bits, Leq
// correction and start time, then records. Each damaged kind once, as the
// engine must survive it (NaN, infinite and huge intervals among them).
void ComplianceSeeds() {
    // One shape byte serves two targets that read its bits differently. 2 << 3 is 16: the
    // compliance target takes guide selector 2 from it, while the graph target sees bit 4 and
    // passes true as the last argument of ComputeLevelSpan.
    struct Seed {
        const char* name;
        std::uint8_t profile, shape;
        float duration, level;
        std::uint32_t step;
    };
    const Seed seeds[] = {
        {"who_steady", 0, 0, 10.0f, 99.0f, 10},     {"swedish_first_quarter", 1, 0, 10.0f, 105.0f, 10},
        {"swedish_seated", 1, 2 << 3, 10.0f, 99.0f, 10}, {"din_clock", 2, 0, 10.0f, 101.0f, 10},
        {"nan_duration", 0, 0, std::nanf(""), 99.0f, 10},
        {"inf_duration", 3, 0, HUGE_VALF, 99.0f, 10}, {"huge_duration", 1, 0, 3e38f, 99.0f, 10},
        {"nan_levels", 4, 2, 10.0f, std::nanf(""), 10}, {"backwards", 7, 0, 10.0f, 99.0f, 0xFFFFFFF6u},
        {"inf_levels", 0, 0, 10.0f, HUGE_VALF, 10}, {"huge_levels", 0, 1 << 4, 10.0f, 3e38f, 10},
    };
    for (const Seed& s : seeds) {
        // Three bytes, a float and a 32-bit time make the 11 bytes that both targets skip before
        // the first record.
        Bytes b = {s.profile, 0, s.shape};
        F32(b, 0.5f);
        U32(b, 1780329600);  // 2026-06-01 18:00 UTC, on the quarter
        std::uint32_t elapsed = 10;
        // The addition wraps at 32 bits, so a step of 0xFFFFFFF6 counts back by 10: elapsed runs
        // 10, 0, 4294967286 and on down.
        for (int i = 0; i < 100; ++i, elapsed += s.step) {
            // The offsets leave a NaN or infinite level as it is, and 3e38 stays finite, so one
            // bad value reaches every level of the record.
            LogRecord r{elapsed, s.level - 5, s.level + 5, s.level, s.level, s.level, s.level, s.duration, 0,
                        s.level + 20, 0};
            std::uint8_t img[LogRecord::kSize];
            EncodeRecord(r, img);
            b.insert(b.end(), img, img + sizeof img);
        }
        Put("fuzz_compliance", s.name, b);
        // Here the first two bytes become the plot's size: profile 2 with class 0 gives 24 by 8
        // pixels.
        Put("fuzz_graph", s.name, b);  // the same layout: the graph reads them too
    }
}

// Each record is written once with its defaults and once with unusual values. Put has already
// stored the first image, so the same buffer can be filled again.
void RecordSeeds() {
    SettingsRecord s;
    std::uint8_t img[SettingsRecord::kStoredSize];
    s.Serialize(img);
    Put("fuzz_settings_record", "default", Bytes(img, img + sizeof img));
    std::snprintf(s.channelTitle[0], sizeof s.channelTitle[0], "Main hall");
    s.readingRate = 0;
    s.logInterval = -1;
    s.periodLength = 0;
    s.Serialize(img);
    Put("fuzz_settings_record", "odd", Bytes(img, img + sizeof img));

    EmailNotificationRecord e;
    std::uint8_t mail[EmailNotificationRecord::kSize];
    e.Serialize(mail);
    Put("fuzz_email_record", "default", Bytes(mail, mail + sizeof mail));
    std::snprintf(e.server, sizeof e.server, "mail.example.org");
    std::snprintf(e.subject, sizeof e.subject, "Log of tonight");
    e.tlsMode = 7;
    // Above 65535, the highest TCP port.
    e.port = 70000;
    e.Serialize(mail);
    Put("fuzz_email_record", "filled", Bytes(mail, mail + sizeof mail));
}

// An eight-byte head, then records of 532 bytes, 1072 bytes in all.
void MicSeeds() {
    Bytes db;
    U32(db, 0x1257CA01);
    U32(db, 2);
    for (const char* name : {"MK250", "Field mic 2"}) {
        // The zero fill ends both texts. The name starts at 0, the 20 bytes of numbers fill 256 to
        // 275, and the date text starts at 276.
        Bytes r(532, 0);
        std::memcpy(r.data(), name, std::strlen(name));
        Bytes tail;
        F64(tail, 0.0476);
        U32(tail, 1);
        U32(tail, 0);
        U32(tail, 1766000000);
        std::memcpy(r.data() + 256, tail.data(), tail.size());
        std::memcpy(r.data() + 276, "2026-01-05", 10);
        db.insert(db.end(), r.begin(), r.end());
    }
    Put("fuzz_mic_db", "two", db);
    // Keeps the first record whole and 100 bytes of the second, while the head still says 2.
    db.resize(8 + 532 + 100);
    Put("fuzz_mic_db", "cut", db);

    // The second entry has a path as its name, a decimal comma, and an empty fourth value after
    // the last line break.
    Put("fuzz_mic_list", "two", std::string("MK250\n47.6\n1766000000\n2026-01-05\fC:\\mics\\F2.cal\n50,1\n0\n"));
    // The second entry starts with an empty name, and the twenty-digit date exceeds 64 bits.
    Put("fuzz_mic_list", "odd", std::string("x\n-1e308\n99999999999999999999\n\f\n nan\n-5\nz"));
}

void DeviceSeeds() {
    // row, type index (see the target), value
    Bytes logger = {7, 1, 0x00, 0x00, 0x03, 0x84, 0x03, 0x70, 0x02, 0xEE, 0x04, 0x4C};
    Put("fuzz_snmp_values", "logger", logger);
    Bytes level = {4, 0};
    // The target gets an integer as a long in memory, so this seed has the size and byte order of
    // the machine that writes it.
    const long v = 853;
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    level.insert(level.end(), p, p + sizeof v);
    Put("fuzz_snmp_values", "level", level);
    Put("fuzz_snmp_values", "firmware", Ctl(11, 1, "2.05.1 build 7"));
    Put("fuzz_snmp_values", "oidtext", Ctl(1, 1, ".1.3.6.1.4.1.32473.1"));
    // Type index 2 is ASN_OBJECT_ID in the target's table; Net-SNMP holds such a value as an array
    // of unsigned long, not as text.
    Bytes objid = {1, 2};
    for (unsigned long part : {1ul, 3ul, 6ul, 1ul, 4ul, 1ul, 32473ul, 1ul}) {
        const auto* q = reinterpret_cast<const std::uint8_t*>(&part);
        objid.insert(objid.end(), q, q + sizeof part);
    }
    Put("fuzz_snmp_values", "objid", objid);
    Bytes big = {7, 1};
    // The two control bytes count towards the 300, which leaves a value of 298 bytes.
    big.resize(300, 0x7F);
    Put("fuzz_snmp_values", "oversized", big);
}

// The first control byte is an index into the target's reply codes and the second gives chunks of
// 1 + b % 64 bytes. Ctl(2, 64, ...) thus expects 235 and sends single bytes.
void MailSeeds() {
    Put("fuzz_smtp_reply", "greeting", Ctl(0, 7, "220 mail.example.org ESMTP ready\r\n"));
    Put("fuzz_smtp_reply", "ehlo",
        Ctl(3, 5, "250-mail.example.org\r\n250-STARTTLS\r\n250-AUTH LOGIN PLAIN\r\n250 8BITMIME\r\n"));
    Put("fuzz_smtp_reply", "refused", Ctl(2, 64, "535 5.7.8 Authentication credentials invalid\r\n"));
    // The last line has no line end, so the reply stays incomplete.
    Put("fuzz_smtp_reply", "cut", Ctl(3, 1, "250-first\r\n250"));
    Put("fuzz_base64", "empty", std::string("\x10", 1));
    // The escape stops at the u because it is no hex digit; a text starting with a to f would be
    // read as part of it.
    Put("fuzz_base64", "text", std::string("\x08user@example.org"));
    Bytes binary = {200};
    // The product wraps at 256, and as 37 is odd all 120 bytes differ.
    for (int i = 0; i < 120; ++i)
        binary.push_back(std::uint8_t(i * 37));
    Put("fuzz_base64", "binary", binary);
}

void ArchiveSeeds() {
    Bytes b = {0x00};
    auto text = [&](const std::string& s) {
        // The length counts the ending zero: GString is written as 8, seven letters and a zero.
        U32(b, std::uint32_t(s.size() + 1));
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
    };
    text("GString");
    U32(b, 1);
    text("Main hall");
    Put("fuzz_archive", "gstring", b);
    // The lambda holds b by reference, so assigning a new first byte starts the next seed and
    // later calls append to it.
    b = {0x01};
    text("GDoubleVec");
    U32(b, 1);
    U32(b, 3);
    for (double d : {71.5, 80.0, 99.9})
        F64(b, d);
    Put("fuzz_archive", "gdoublevec", b);
    b = {0x1B};
    text("x");
    U32(b, 5);
    F64(b, 1.0);
    Put("fuzz_archive", "mixed", b);
}

}  // namespace

// Needs exactly one argument and returns 2 otherwise. Seeds of the same name are overwritten;
// other files in the folder stay.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS_FOLDER\n");
        return 2;
    }
    g_root = argv[1];
    LeqSeeds();
    ComplianceSeeds();
    RecordSeeds();
    MicSeeds();
    DeviceSeeds();
    MailSeeds();
    ArchiveSeeds();
    return 0;
}

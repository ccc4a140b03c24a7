#pragma once
// The microphones the system has seen: the calibration database "Microphones.db"
// kept beside the settings, and the read-only microphone list under the
// "MicCal" settings key.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct MicRecord {
    static constexpr std::size_t kSize = 532;
    static constexpr std::size_t kTextSize = 256;

    char name[kTextSize] = {};          // 0   base name
    double sensitivity = 0;             // 256
    std::uint32_t micClass = 0;         // 264 (readers use the low 16 bits)
    std::uint32_t reserved = 0;         // 268
    std::uint32_t calibrationDate = 0;  // 272 seconds since 1970
    char verifiedDate[kTextSize] = {};  // 276

    std::string Name() const;
    std::string VerifiedDate() const;
};

void EncodeMicRecord(const MicRecord& r, std::uint8_t* out);
bool DecodeMicRecord(const std::uint8_t* in, std::size_t len, MicRecord& r);

// Last path component (either slash), cut at its last ".".
std::string MicBaseName(std::string_view name);
// Case-insensitive (ASCII) equality of two names.
bool MicNamesEqual(std::string_view a, std::string_view b);

class CMicCalDatabase {
public:
    static constexpr std::uint32_t kMagic = 0x1257CA01;
    static constexpr const char* kFileName = "Microphones.db";

    // The process's database beside the settings, loaded on the first call.
    static CMicCalDatabase& Instance();

    // A database on a file of its own (tests, tools); loads it.
    explicit CMicCalDatabase(std::string filePath);
    virtual ~CMicCalDatabase();  // saves
    CMicCalDatabase(const CMicCalDatabase&) = delete;
    CMicCalDatabase& operator=(const CMicCalDatabase&) = delete;

    bool Find(std::string_view name, MicRecord& out) const;
    // Adds or updates an entry and saves. verifiedDate nullopt keeps the stored text.
    void Update(std::string_view name, double sensitivity, std::uint32_t micClass,
                std::optional<std::string_view> verifiedDate);

    // Writes the file through a temporary file and a rename; false when it cannot.
    bool Save() const;
    bool Load();

    const std::vector<MicRecord>& Records() const { return m_records; }
    const std::string& FilePath() const { return m_path; }

private:
    std::vector<MicRecord> m_records;
    std::string m_path;
};

struct MicListEntry {
    std::string name;
    double sensitivity = 0;  // V/Pa
    std::uint32_t date = 0;
    std::string verifiedDate;
};

class CMicCompLoader {
public:
    static constexpr std::size_t kMaxEntries = 10000;

    CMicCompLoader();  // loads from RegKey::MicCal
    virtual ~CMicCompLoader();

    // Writes a list the way the program that keeps it does (tests, tools).
    static bool Save(const std::vector<MicListEntry>& entries);

    bool Find(std::string_view name, double& sensitivity, std::uint32_t& date,
              std::string* verifiedDate = nullptr) const;
    const std::vector<MicListEntry>& Entries() const { return m_entries; }

private:
    std::vector<MicListEntry> m_entries;
};

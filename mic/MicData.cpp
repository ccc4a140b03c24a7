/*
 * Keeps microphone sensitivities in two forms: a binary file of fixed-size records that is both
 * read and written, and a numbered list in the settings that each loader reads once. The database
 * loads its file on construction, answers lookups from memory, and rewrites the whole file after
 * each update and again on destruction. Both lookups cut the name asked for down to its base name
 * and ignore case, so a path or an extension makes no difference, and the first match wins.
 */
#include "mic/MicData.h"

#include "base/FileIO.h"
#include "base/GRegistry.h"
#include "base/LittleEndian.h"
#include "base/SettingsEntries.h"
#include "base/TextFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>

using le::GetF64;
using le::GetU32;
using le::PutF64;
using le::PutU32;

namespace {

// Clears the whole field first, so no old text stays behind a shorter new one and at least one
// zero always ends it. Text is cut at size - 1 bytes or at an embedded NUL, whichever comes first.
void SetText(char* field, std::size_t size, std::string_view text) {
    std::memset(field, 0, size);
    std::size_t n = std::min(text.size(), size - 1);
    if (auto nul = text.find('\0'); nul != std::string_view::npos && nul < n)
        n = nul;
    std::memcpy(field, text.data(), n);
}

// Stops at the field's end as well as at a NUL, so a full field without a terminator is not
// overrun.
std::string GetText(const char* field, std::size_t size) {
    std::size_t n = 0;
    while (n < size && field[n])
        ++n;
    return std::string(field, n);
}

}  // namespace

std::string MicRecord::Name() const { return GetText(name, kTextSize); }
std::string MicRecord::VerifiedDate() const { return GetText(verifiedDate, kTextSize); }

// The caller provides MicRecord::kSize bytes at `out`. The offsets are the file layout,
// independent of the struct's padding: the last field starts at 276 and 276 + 256 = 532.
// DecodeMicRecord must use the same ones.
void EncodeMicRecord(const MicRecord& r, std::uint8_t* out) {
    std::memcpy(out, r.name, 256);
    PutF64(out + 256, r.sensitivity);
    PutU32(out + 264, r.micClass);
    PutU32(out + 268, r.reserved);
    PutU32(out + 272, r.calibrationDate);
    std::memcpy(out + 276, r.verifiedDate, 256);
}

bool DecodeMicRecord(const std::uint8_t* in, std::size_t len, MicRecord& r) {
    if (len < MicRecord::kSize)
        return false;
    std::memcpy(r.name, in, 256);
    r.name[255] = '\0';  // a foreign record may lack its terminator
    r.sensitivity = GetF64(in + 256);
    r.micClass = GetU32(in + 264);
    r.reserved = GetU32(in + 268);
    r.calibrationDate = GetU32(in + 272);
    std::memcpy(r.verifiedDate, in + 276, 256);
    r.verifiedDate[255] = '\0';
    return true;
}

// The slash is handled first so that a dot in a folder name cannot cut the name: "a.b/4189" stays
// "4189". A dot inside the name itself still cuts, so "Mic 1.5" becomes "Mic 1", and ".cal"
// becomes empty.
std::string MicBaseName(std::string_view name) {
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos)
        name = name.substr(0, dot);
    return std::string(name);
}

bool MicNamesEqual(std::string_view a, std::string_view b) { return text::EqualIgnoringCase(a, b); }

// ---- database ----

CMicCalDatabase& CMicCalDatabase::Instance() {
    // Built on the first call and destroyed at normal program exit, where the destructor saves
    // once more.
    static CMicCalDatabase db(GRegistry::SettingsDirectory() + "/" + kFileName);
    return db;
}

CMicCalDatabase::CMicCalDatabase(std::string filePath) : m_path(std::move(filePath)) {
    m_records.reserve(64);
    Load();
}

CMicCalDatabase::~CMicCalDatabase() { Save(); }

bool CMicCalDatabase::Load() {
    m_records.clear();
    std::FILE* f = std::fopen(m_path.c_str(), "rb");
    if (!f)
        return false;
    std::uint8_t head[8];
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    // The length is tested before the magic so that bytes never read are not examined. The list
    // was already cleared, so a refused file leaves it empty.
    if (got < 4 || GetU32(head) != kMagic || got < 8) {
        std::fclose(f);
        return false;
    }
    const std::uint32_t count = GetU32(head + 4);
    std::uint8_t buf[MicRecord::kSize];
    // The count is not trusted for allocation: a short read simply ends the list.
    for (std::uint32_t i = 0; i < count; ++i) {
        // A cut-off last record is dropped, the complete ones before it are kept, and the load
        // still counts as successful.
        if (std::fread(buf, 1, sizeof buf, f) != sizeof buf)
            break;
        MicRecord r;
        DecodeMicRecord(buf, sizeof buf, r);
        m_records.push_back(r);
    }
    std::fclose(f);
    return true;
}

bool CMicCalDatabase::Save() const {
    // Eight header bytes (magic, count) and then the records back to back: two records make 8 + 2
    // * 532 = 1072 bytes.
    std::vector<std::uint8_t> img(8 + MicRecord::kSize * m_records.size());
    PutU32(img.data(), kMagic);
    PutU32(img.data() + 4, static_cast<std::uint32_t>(m_records.size()));
    for (std::size_t i = 0; i < m_records.size(); ++i)
        EncodeMicRecord(m_records[i], img.data() + 8 + i * MicRecord::kSize);

    // A crash mid-write must not cost the existing file: write beside it, sync, rename.
    std::error_code ec;
    const auto parent = std::filesystem::path(m_path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);  // a first run has no settings folder yet
    fileio::AtomicFile file;
    return file.Create(m_path, nullptr) && file.Write(img.data(), img.size(), nullptr) && file.Commit(nullptr);
}

bool CMicCalDatabase::Find(std::string_view name, MicRecord& out) const {
    // Reset before the search, so a miss hands back a default record and not the caller's old
    // values.
    out = MicRecord{};
    const std::string base = MicBaseName(name);
    if (base.empty())
        return false;
    for (const MicRecord& r : m_records)
        if (MicNamesEqual(r.Name(), base)) {
            out = r;
            return true;
        }
    return false;
}

void CMicCalDatabase::Update(std::string_view name, double sensitivity, std::uint32_t micClass,
                             std::optional<std::string_view> verifiedDate) {
    const std::string base = MicBaseName(name);
    MicRecord* target = nullptr;
    if (!base.empty())
        for (MicRecord& r : m_records)
            if (MicNamesEqual(r.Name(), base)) {
                target = &r;
                break;
            }
    if (!target) {
        m_records.emplace_back();
        // Taken after the insertion, because growing the vector may move the records and
        // invalidate earlier pointers.
        target = &m_records.back();
        SetText(target->name, MicRecord::kTextSize, base);
    }
    target->sensitivity = sensitivity;
    target->micClass = micClass;
    target->reserved = 0;
    if (verifiedDate)
        SetText(target->verifiedDate, MicRecord::kTextSize, *verifiedDate);
    target->calibrationDate = static_cast<std::uint32_t>(std::time(nullptr));
    Save();  // a calibration result is kept even if the program dies later
}

// ---- microphone list ----

namespace {

struct MicList {
    std::vector<MicListEntry> items;
};
using E = MicListEntry;

// Texts longer than the database's fields are cut, not refused.
settings::Entry<E> CutText(std::string name, std::string E::*field) {
    return {name,
            [=](GRegistry& r, E& e) {
                if (!r.ReadText(name.c_str(), e.*field))
                    return false;
                // 255 bytes, which is what SetText keeps of a text in a record.
                if ((e.*field).size() > MicRecord::kTextSize - 1)
                    (e.*field).resize(MicRecord::kTextSize - 1);
                return true;
            },
            [=](GRegistry& r, const E& e) { return r.WriteText(name.c_str(), e.*field); }};
}

// Kept in mV/Pa.
settings::Entry<E> Sensitivity(std::string name) {
    return {name,
            [=](GRegistry& r, E& e) {
                double mv = 0;
                if (!r.ReadDouble(name.c_str(), mv))
                    return false;
                // 50 in the settings becomes 0.05 V/Pa here; the writer below multiplies by 1000
                // again.
                e.sensitivity = mv * 0.001;
                return true;
            },
            [=](GRegistry& r, const E& e) { return r.WriteDouble(name.c_str(), e.sensitivity * 1000); }};
}

// Seconds since 1970 as text, read as far as its digits go.
settings::Entry<E> Date(std::string name) {
    return {name,
            [=](GRegistry& r, E& e) {
                std::string text;
                if (!r.ReadText(name.c_str(), text))
                    return false;
                // Parsed as 64 bits, so seconds beyond the signed 32-bit range still reach the
                // unsigned field intact. Text without leading digits gives 0.
                e.date = static_cast<std::uint32_t>(std::strtoll(text.c_str(), nullptr, 10));
                return true;
            },
            [=](GRegistry& r, const E& e) { return r.WriteText(name.c_str(), std::to_string(e.date)); }};
}

// One description serves both loading and saving, so the value names cannot drift apart. Each
// microphone takes four values that share its number as a suffix.
const settings::EntryList<MicList> kMicListEntries{
    RegKey::MicCal, settings::Reading::Chain,
    {settings::Numbered(&MicList::items, CMicCompLoader::kMaxEntries, [](const std::string& n) {
        return std::vector<settings::Entry<E>>{CutText("Name" + n, &E::name), Sensitivity("Sens" + n), Date("Date" + n),
                                               CutText("VerifiedDate" + n, &E::verifiedDate)};
    })}};

}  // namespace

CMicCompLoader::CMicCompLoader() {
    MicList list;
    kMicListEntries.Load(list);
    m_entries = std::move(list.items);
}

bool CMicCompLoader::Save(const std::vector<MicListEntry>& entries) { return kMicListEntries.Save(MicList{entries}); }

CMicCompLoader::~CMicCompLoader() = default;

// On a miss the outputs keep the caller's values, unlike the database's Find, which resets its
// record.
bool CMicCompLoader::Find(std::string_view name, double& sensitivity, std::uint32_t& date,
                          std::string* verifiedDate) const {
    const std::string base = MicBaseName(name);
    if (base.empty())
        return false;
    // The stored name is reduced too, because entries here come from the settings as they stand,
    // while Update stores base names only.
    for (const MicListEntry& e : m_entries)
        if (MicNamesEqual(MicBaseName(e.name), base)) {
            sensitivity = e.sensitivity;
            date = e.date;
            if (verifiedDate)
                *verifiedDate = e.verifiedDate;
            return true;
        }
    return false;
}

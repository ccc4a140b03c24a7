#pragma once
// Named settings values under per-user keys. Numbers and truth values are kept
// as text, structured settings as binary images of an exact size. The store is
// an INI file per user (QSettings); KALVORA_SETTINGS_DIR moves it elsewhere.

#include <cstddef>
#include <memory>
#include <string>

class QSettings;

class GRegistry {
public:
    enum class Root { CurrentUser };

    GRegistry();
    ~GRegistry();
    GRegistry(const GRegistry&) = delete;
    GRegistry& operator=(const GRegistry&) = delete;

    // Read mode opens an existing key (fails when it is missing); write mode only
    // remembers the key and creates it on the first write.
    bool Open(Root root, const std::string& keyPath, bool forWriting);
    void Close();
    bool IsOpen() const { return m_read != nullptr || m_writing; }

    bool ReadText(const char* name, char* buffer, std::size_t capacity);
    bool ReadText(const char* name, std::string& out);
    bool ReadInt(const char* name, int& out);
    bool ReadDouble(const char* name, double& out);
    bool ReadBool(const char* name, bool& out);
    bool ReadRecord(const char* name, void* buffer, std::size_t size);

    bool WriteText(const char* name, const std::string& text);
    bool WriteInt(const char* name, int value);
    bool WriteDouble(const char* name, double value);
    bool WriteBool(const char* name, bool value);
    bool WriteRecord(const char* name, const void* bytes, std::size_t size);
    // Takes a value away; true also when there was none.
    bool RemoveValue(const char* name);

    // Folder holding the settings file and the files kept beside it.
    static std::string SettingsDirectory();
    // Path of the settings file itself.
    static std::string SettingsFile();

    // Text conversions of the value encodings, shared with the readers above.
    static int ParseInt(const std::string& text);
    static double ParseDouble(std::string text);
    static bool ParseBool(const std::string& text, bool& out);
    static std::string FormatDouble(double value);

    static constexpr std::size_t kMaxKeyPath = 255;

private:
    bool ReadRaw(const char* name, std::string& out);
    bool WriteValue(const char* name, const class QVariant& value);  // an invalid value removes it

    std::unique_ptr<QSettings> m_read;
    std::string m_group;       // key path as a settings group
    bool m_writing = false;
};

// Key paths of the components that persist something.
namespace RegKey {
inline constexpr const char* Base = "Software\\Velmark\\Kalvora Beta";
inline constexpr const char* Settings = "Software\\Velmark\\Kalvora Beta\\Settings";
inline constexpr const char* Main = "Software\\Velmark\\Kalvora Beta\\Settings\\Main";
inline constexpr const char* LogFrame = "Software\\Velmark\\Kalvora Beta\\Settings\\LogFrame";
inline constexpr const char* Zoom = "Software\\Velmark\\Kalvora Beta\\Settings\\LogFrame\\Zoom";
inline constexpr const char* SplWindow = "Software\\Velmark\\Kalvora Beta\\Settings\\SPL Window";
inline constexpr const char* MicCal = "Software\\Velmark\\Kalvora Beta\\Settings\\MicCal";
inline constexpr const char* Meter = "Software\\Velmark\\Kalvora Beta\\Meter";
}  // namespace RegKey

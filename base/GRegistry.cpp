/*
 * Keeps named values in an INI file through QSettings, one group per key path. Open picks the
 * mode: reading holds one QSettings positioned in the group until Close, while writing only
 * remembers the group, and WriteValue opens the file anew for every value. Text, numbers and truth
 * values pass through ReadRaw and the Parse functions on the way in and are turned into text on
 * the way out. Binary records travel as byte arrays, whose type keeps them apart from text.
 */
#include "base/GRegistry.h"

#include <QByteArray>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// QSettings separates nested groups with a slash, so "Software\Velmark" becomes
// "Software/Velmark", a group within a group.
QString GroupOf(const std::string& keyPath) {
    QString g = QString::fromStdString(keyPath);
    g.replace('\\', '/');
    return g;
}

std::unique_ptr<QSettings> OpenStore() {
    auto s = std::make_unique<QSettings>(QString::fromStdString(GRegistry::SettingsFile()),
                                         QSettings::IniFormat);
    return s;
}

}  // namespace

GRegistry::GRegistry() = default;
GRegistry::~GRegistry() { Close(); }

std::string GRegistry::SettingsDirectory() {
    // The variable is taken as the complete folder, without the "/Velmark" added below; set but
    // empty counts as not set.
    if (const char* env = std::getenv("KALVORA_SETTINGS_DIR"); env && *env)
        return env;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + "/.config";
    return (base + "/Velmark").toStdString();
}

std::string GRegistry::SettingsFile() { return SettingsDirectory() + "/Kalvora.ini"; }

bool GRegistry::Open(Root, const std::string& keyPath, bool forWriting) {
    // An open object must be closed before it can take another key or switch mode.
    if (IsOpen())
        return false;
    if (keyPath.empty() || keyPath.size() > kMaxKeyPath)
        return false;
    m_group = GroupOf(keyPath).toStdString();
    if (forWriting) {
        m_writing = true;
        return true;
    }
    auto s = OpenStore();
    s->beginGroup(QString::fromStdString(m_group));
    // QSettings enters a group whether or not it exists, so a key counts as existing only when it
    // holds a value or a subgroup. On failure m_read stays null and Open can be tried again.
    if (s->childKeys().isEmpty() && s->childGroups().isEmpty())
        return false;
    m_read = std::move(s);
    return true;
}

void GRegistry::Close() {
    m_read.reset();
    m_writing = false;
    m_group.clear();
}

bool GRegistry::ReadRaw(const char* name, std::string& out) {
    if (!m_read || !name)
        return false;
    const QVariant v = m_read->value(QString::fromUtf8(name));
    // A binary record is refused here rather than turned into text; ReadRecord makes the opposite
    // test.
    if (!v.isValid() || v.typeId() == QMetaType::QByteArray)
        return false;
    out = v.toString().toStdString();
    return true;
}

bool GRegistry::ReadText(const char* name, std::string& out) { return ReadRaw(name, out); }

bool GRegistry::ReadText(const char* name, char* buffer, std::size_t capacity) {
    std::string text;
    if (!buffer || capacity == 0 || !ReadRaw(name, text))
        return false;
    // Clearing the whole buffer ends the text and leaves no old bytes behind it. A failed read
    // returns earlier and leaves the buffer untouched.
    std::memset(buffer, 0, capacity);
    // Only up to the first zero counts, and at most capacity - 1 bytes.
    const std::size_t n = std::min(std::strlen(text.c_str()), capacity - 1);
    std::memcpy(buffer, text.data(), n);
    return true;
}

int GRegistry::ParseInt(const std::string& text) {
    // The value of the leading decimal digits (an optional sign first), 0 when there are none.
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (*p++ == '-');
    long long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        v = v * 10 + (*p++ - '0');
        // Capping at one above INT32_MAX keeps long digit runs from overflowing, yet still lets
        // "-2147483648" come out exactly; without the minus, the clamp below gives 2147483647.
        if (v > 2147483648LL)
            v = 2147483648LL;
    }
    if (negative)
        v = -v;
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

double GRegistry::ParseDouble(std::string text) {
    // Accepts a decimal comma: "+1,5" becomes "+1.5", loses its plus sign below and gives 1.5.
    std::replace(text.begin(), text.end(), ',', '.');
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    // std::from_chars accepts a minus sign but no plus, so the plus is skipped by hand.
    if (*p == '+')
        ++p;
    double v = 0.0;
    const auto r = std::from_chars(p, text.c_str() + text.size(), v);
    // Text without a leading number and a number out of range both give 0.0; characters after a
    // valid number are ignored.
    if (r.ec != std::errc())
        return 0.0;
    return v;
}

bool GRegistry::ParseBool(const std::string& text, bool& out) {
    auto lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "true") {
        out = true;
        return true;
    }
    if (lower == "false") {
        out = false;
        return true;
    }
    return false;
}

std::string GRegistry::FormatDouble(double value) {
    char buf[64];
    // Six significant digits are kept, so 1234567 is stored as "1.23457e+06" and reads back as
    // 1234570.
    std::snprintf(buf, sizeof buf, "%g", value);
    return buf;
}

bool GRegistry::ReadInt(const char* name, int& out) {
    std::string text;
    if (!ReadRaw(name, text))
        return false;
    // A value that exists but holds no number still succeeds with 0; false means that there was no
    // text value to read.
    out = ParseInt(text);
    return true;
}

bool GRegistry::ReadDouble(const char* name, double& out) {
    std::string text;
    if (!ReadRaw(name, text))
        return false;
    out = ParseDouble(text.substr(0, 255));
    return true;
}

bool GRegistry::ReadBool(const char* name, bool& out) {
    std::string text;
    if (!ReadRaw(name, text))
        return false;
    // Unlike the number readers, this fails on unknown text such as "1" and then leaves out
    // unchanged.
    return ParseBool(text, out);
}

bool GRegistry::ReadRecord(const char* name, void* buffer, std::size_t size) {
    if (!m_read || !name || !buffer)
        return false;
    const QVariant v = m_read->value(QString::fromUtf8(name));
    if (!v.isValid() || v.typeId() != QMetaType::QByteArray)
        return false;
    const QByteArray bytes = v.toByteArray();
    // Only an exact size is accepted, so a record of another layout never fills the buffer partly.
    if (static_cast<std::size_t>(bytes.size()) != size)
        return false;
    std::memcpy(buffer, bytes.constData(), size);
    return true;
}

bool GRegistry::WriteValue(const char* name, const QVariant& value) {
    if (!m_writing || !name)
        return false;
    QDir().mkpath(QString::fromStdString(SettingsDirectory()));
    auto s = OpenStore();
    s->beginGroup(QString::fromStdString(m_group));
    // An invalid QVariant is the request to delete, which is how RemoveValue comes through the
    // same path.
    if (value.isValid())
        s->setValue(QString::fromUtf8(name), value);
    else
        s->remove(QString::fromUtf8(name));
    s->endGroup();
    s->sync();  // every written value is on disk when the write returns
    return s->status() == QSettings::NoError;
}

bool GRegistry::WriteText(const char* name, const std::string& text) {
    return WriteValue(name, QString::fromStdString(text));
}

bool GRegistry::WriteInt(const char* name, int value) {
    return WriteValue(name, QString::number(value));
}

bool GRegistry::WriteDouble(const char* name, double value) {
    return WriteValue(name, QString::fromStdString(FormatDouble(value)));
}

bool GRegistry::WriteBool(const char* name, bool value) {
    return WriteValue(name, QString(value ? "true" : "false"));
}

bool GRegistry::WriteRecord(const char* name, const void* bytes, std::size_t size) {
    // Null is allowed with size 0. That stores an empty byte array, which is still a valid
    // QVariant and so does not remove the value.
    if (!bytes && size)
        return false;
    return WriteValue(name, QByteArray(static_cast<const char*>(bytes), static_cast<qsizetype>(size)));
}

bool GRegistry::RemoveValue(const char* name) {
    if (!name || !*name)
        return false;  // an empty name would take the whole key
    return WriteValue(name, QVariant());
}

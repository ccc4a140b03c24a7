/*
 * Appends values to a byte vector and reads them back from a moving position, low byte first
 * whatever the machine's own order. The string and vector classes put a tag with a name and
 * version before their data, and loading refuses data whose tag differs. Serialize picks its
 * direction from the loading flag, which neither constructor sets, so SetLoading(true) must come
 * before a load. A failed read puts the position back where it started.
 */
#include "base/GArchive.h"

#include <algorithm>
#include <cstring>

void GArchive::WriteU32(std::uint32_t v) {
    // 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void GArchive::WriteDouble(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        m_bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void GArchive::WriteText(const std::string& s) {
    // The count includes the closing zero: "abc" gives the count 4, then three letters and a zero,
    // 8 bytes in all.
    WriteU32(static_cast<std::uint32_t>(s.size() + 1));
    m_bytes.insert(m_bytes.end(), s.begin(), s.end());
    m_bytes.push_back(0);
}

void GArchive::WriteTag(const char* tag, std::uint32_t version) {
    WriteText(tag);
    WriteU32(version);
}

bool GArchive::ReadU32(std::uint32_t& v) {
    // With the position past the end the subtraction wraps to a huge number, which the second test
    // catches.
    if (m_bytes.size() - m_pos < 4 || m_pos > m_bytes.size())
        return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(m_bytes[m_pos + i]) << (8 * i);
    m_pos += 4;
    return true;
}

bool GArchive::ReadDouble(double& v) {
    if (m_pos > m_bytes.size() || m_bytes.size() - m_pos < 8)
        return false;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t>(m_bytes[m_pos + i]) << (8 * i);
    std::memcpy(&v, &bits, 8);
    m_pos += 8;
    return true;
}

bool GArchive::ReadText(std::string& s) {
    const std::size_t start = m_pos;
    std::uint32_t n = 0;
    // A count of 0 is refused because even an empty text is written with count 1.
    if (!ReadU32(n) || n == 0 || m_bytes.size() - m_pos < n) {
        m_pos = start;
        return false;
    }
    const auto* p = reinterpret_cast<const char*>(m_bytes.data() + m_pos);
    // Stops at the first zero but never looks beyond the n bytes, so a missing terminator is
    // harmless.
    s.assign(p, strnlen(p, n));
    m_pos += n;
    return true;
}

bool GArchive::ReadTag(const char* tag, std::uint32_t version) {
    const std::size_t start = m_pos;
    std::string t;
    std::uint32_t v = 0;
    if (!ReadText(t) || t != tag || !ReadU32(v) || v != version) {
        m_pos = start;
        return false;
    }
    return true;
}

bool GString::Serialize(GArchive& ar) {
    if (!ar.IsLoading()) {
        ar.WriteTag("GString", 1);
        ar.WriteText(value);
        return true;
    }
    const std::size_t start = ar.Position();
    // Read into a local first, so a failed load keeps the old value.
    std::string v;
    if (!ar.ReadTag("GString", 1) || !ar.ReadText(v)) {
        ar.Seek(start);
        return false;
    }
    value = std::move(v);
    return true;
}

bool GDoubleVec::Serialize(GArchive& ar) {
    if (!ar.IsLoading()) {
        ar.WriteTag("GDoubleVec", 1);
        ar.WriteU32(static_cast<std::uint32_t>(m_v.size()));
        for (double d : m_v)
            ar.WriteDouble(d);
        return true;
    }
    const std::size_t start = ar.Position();
    std::uint32_t n = 0;
    // The count is checked against what is left before anything is allocated.
    if (!ar.ReadTag("GDoubleVec", 1) || !ar.ReadU32(n) || (ar.Bytes().size() - ar.Position()) / 8 < n) {
        ar.Seek(start);
        return false;
    }
    std::vector<double> v(n);
    // The results need no check, since the count test above ensured 8 bytes for each element.
    for (double& d : v)
        ar.ReadDouble(d);
    m_v = std::move(v);
    return true;
}

void GDoubleVec::Fill(double value) { std::fill(m_v.begin(), m_v.end(), value); }

void GDoubleVec::Push(double v) {
    if (m_v.empty())
        return;
    // Copying from the back keeps the overlapping ranges from overwriting unread elements: pushing
    // 4 onto 3, 2, 1 gives 4, 3, 2.
    std::copy_backward(m_v.begin(), m_v.end() - 1, m_v.end());
    m_v[0] = v;
}

double GDoubleVec::Max(std::size_t from, std::size_t to) const {
    if (m_v.empty() || from >= m_v.size())
        return 0.0;
    // Turns the default SIZE_MAX into the last index, so the + 1 below ends exactly at the
    // vector's end.
    to = std::min(to, m_v.size() - 1);
    if (to < from)
        return 0.0;
    return *std::max_element(m_v.begin() + static_cast<long>(from), m_v.begin() + static_cast<long>(to) + 1);
}

double GDoubleVec::Min(std::size_t from, std::size_t to) const {
    if (m_v.empty() || from >= m_v.size())
        return 0.0;
    to = std::min(to, m_v.size() - 1);
    if (to < from)
        return 0.0;
    return *std::min_element(m_v.begin() + static_cast<long>(from), m_v.begin() + static_cast<long>(to) + 1);
}

double GDoubleVec::Mean() const {
    if (m_v.empty())
        return 0.0;
    double sum = 0.0;
    for (double d : m_v)
        sum += d;
    return sum / static_cast<double>(m_v.size());
}

void GDoubleVec::AddToAll(double delta) {
    for (double& d : m_v)
        d += delta;
}

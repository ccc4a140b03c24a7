#pragma once
// The program's binary archive: little-endian texts (u32 byte count with the
// terminating zero, then the bytes), class tags (a text and a u32 version),
// and the string and double-vector classes that serialise themselves with it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class GArchive {
public:
    // An archive for writing.
    GArchive() = default;
    // An archive reading the given bytes.
    explicit GArchive(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    bool IsLoading() const { return m_loading; }
    void SetLoading(bool loading) { m_loading = loading; }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    std::size_t Position() const { return m_pos; }
    void Seek(std::size_t pos) { m_pos = pos; }

    void WriteU32(std::uint32_t v);
    void WriteDouble(double v);
    void WriteText(const std::string& s);
    void WriteTag(const char* tag, std::uint32_t version);
    bool ReadU32(std::uint32_t& v);
    bool ReadDouble(double& v);
    bool ReadText(std::string& s);
    // On a wrong tag or version the position is put back and the read fails.
    bool ReadTag(const char* tag, std::uint32_t version);

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
    bool m_loading = false;
};

class IArchive {
public:
    virtual ~IArchive() = default;
    // Writes itself, or reads itself when the archive is loading; false on a failed read.
    virtual bool Serialize(GArchive& ar) = 0;
};

class GString : public IArchive {
public:
    GString() = default;
    GString(std::string s) : value(std::move(s)) {}
    bool Serialize(GArchive& ar) override;
    std::string value;
};

// A fixed-length window of doubles, newest first.
class GDoubleVec : public IArchive {
public:
    GDoubleVec() = default;
    explicit GDoubleVec(std::size_t n, double fill = 0.0) : m_v(n, fill) {}

    bool Serialize(GArchive& ar) override;

    std::size_t Size() const { return m_v.size(); }
    void Resize(std::size_t n, double fill = 0.0) { m_v.assign(n, fill); }
    void Fill(double value);
    // Moves every element one place towards the end, drops the last and stores v at the front.
    void Push(double v);
    double operator[](std::size_t i) const { return m_v[i]; }
    double& operator[](std::size_t i) { return m_v[i]; }
    // Over elements [from, to] clamped to the valid indices; 0 for an empty vector.
    double Max(std::size_t from = 0, std::size_t to = SIZE_MAX) const;
    double Min(std::size_t from = 0, std::size_t to = SIZE_MAX) const;
    double Mean() const;
    void AddToAll(double delta);

private:
    std::vector<double> m_v;
};

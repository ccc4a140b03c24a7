#pragma once
// The one document: the path of a log named on the command line. Opening only
// stores the path; the main view loads it.

#include <string>

class CLRDoc {
public:
    // Window title, no new-document name, document name, filter, extension, type id, type name.
    static constexpr const char* kDocString =
        "Kalvora\n\nKalvo\nLumovo/Kalvora (*.leq)\n.leq\nKalvora.Document\nKalvo Document";
    static constexpr std::size_t kMaxPath = 259;

    bool OnNewDocument() {
        m_path.clear();
        return true;
    }
    bool OnOpenDocument(const std::string& path) {
        m_path = path.substr(0, kMaxPath);
        return true;
    }
    const std::string& PathName() const { return m_path; }
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified) { m_modified = modified; }

private:
    std::string m_path;
    bool m_modified = false;
};

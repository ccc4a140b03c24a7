/*
 * Builds CSV text in the caller's string, putting the comma before a field instead of after it, so
 * a row never ends in a stray one.
 */
#include "base/CsvWriter.h"

bool CCsvWriter::NeedsQuoting(std::string_view text) { return text.find_first_of(",\"\r\n") != std::string_view::npos; }

void CCsvWriter::Field(std::string_view text) {
    Separate();
    if (!NeedsQuoting(text)) {
        m_out.append(text);
        return;
    }
    m_out += '"';
    for (char c : text) {
        // The text a"b comes out as "a""b".
        if (c == '"')
            m_out += '"';
        m_out += c;
    }
    m_out += '"';
}

void CCsvWriter::EndRow() {
    m_out += '\n';
    m_rowStart = true;
}

void CCsvWriter::Row(std::initializer_list<std::string_view> fields) {
    for (std::string_view f : fields)
        Field(f);
    EndRow();
}

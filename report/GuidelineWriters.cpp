// The writer table: which writer of CReportWriters writes a guideline's text
// report and which its printed block. A new guideline's writer class becomes a
// member of CReportWriters and gets a row here; a guideline without a row
// writes the generic report and block.

#include "report/ExportText.h"

namespace {

struct WriterRow {
    std::uint32_t guideline;
    IPrintLog& (*text)(CReportWriters&);
    IPrintLog& (*print)(CReportWriters&);
};

IPrintLog& Generic(CReportWriters& w) { return w.generic; }
IPrintLog& British(CReportWriters& w) { return w.british; }
IPrintLog& SpInfo(CReportWriters& w) { return w.spinfo; }

// A British log prints the generic block.
constexpr WriterRow kWriters[] = {
    {leq::kGuidelineBritish, British, Generic},
    {leq::kGuidelineSwedish, SpInfo, SpInfo},
};

const WriterRow* RowOf(std::uint32_t guideline) {
    for (const WriterRow& row : kWriters)
        if (row.guideline == guideline)
            return &row;
    return nullptr;
}

}  // namespace

IPrintLog& CReportWriters::TextWriter() {
    const WriterRow* row = RowOf(m_log.info.guideline);
    return row ? row->text(*this) : Generic(*this);
}

IPrintLog& CReportWriters::PrintWriter() {
    const WriterRow* row = RowOf(m_log.info.guideline);
    return row ? row->print(*this) : Generic(*this);
}

#pragma once
// The report writers of the guidelines. The core carries the text report; the
// UI layer adds the printed information block and the graph legend strip
// (PrintInformation, DrawGraphLegend) to the same classes in report/ui.

#include <string>

struct PrintBlock;
namespace report {
class ITextSink;
}

class IPrintLog {
public:
    virtual ~IPrintLog() = default;

    // Appends the report as Windows-1252 bytes with CR LF line ends to `out`.
    // False when the report cannot be computed for this log; `out` then holds
    // a partial report that the caller must discard.
    virtual bool WriteTextReport(std::string& out, bool zoomedOnly, unsigned reportInterval, bool tabSeparated) = 0;

    // The texts of the printed information block (the zoom range whenever the
    // zoom is active); false when this writer prints no block or the log's
    // evaluation fails, and then nothing is drawn.
    virtual bool BuildPrintBlock(PrintBlock& /*out*/) { return false; }

    // Where WriteTextReport hands the finished part of a long table while it
    // runs (none: all of it stays in `out`). The order of the text is kept: the
    // sink gets everything before what is left in `out` at the end.
    void SetTextSink(report::ITextSink* sink) { m_sink = sink; }

protected:
    report::ITextSink* m_sink = nullptr;
};

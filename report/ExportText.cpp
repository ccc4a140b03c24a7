#include "report/ExportText.h"

#include "base/Codepage.h"
#include "base/FileIO.h"
#include "base/Prompt.h"
#include "log/SameFile.h"

#include <new>

namespace {

// Writes the finished part of the report while the rest is built: the file
// grows as the table does, and no copy of the whole report is held.
class CExportSink : public report::ITextSink {
public:
    CExportSink(fileio::AtomicFile& file, bool utf8) : m_file(file), m_utf8(utf8) {}
    void Drain(std::string& text) override {
        if (m_why.empty())
            Put(text);
        text.clear();
    }
    // The rest of the report; false with the reason when any write failed.
    bool Finish(const std::string& text, std::string& why) {
        if (m_why.empty())
            Put(text);
        why = m_why;
        return why.empty();
    }

private:
    // Windows-1252 is one byte a character, so each piece converts on its own.
    bool Put(const std::string& text) {
        return m_utf8 ? m_file.Write(Cp1252ToUtf8(text), &m_why) : m_file.Write(text, &m_why);
    }

    fileio::AtomicFile& m_file;
    bool m_utf8;
    std::string m_why;
};

}  // namespace

bool ExportText(CLeqData& log, const ReportViewState& view, const std::string& path, bool zoomOnly,
                std::uint32_t reportInterval, bool tabSeparated, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.empty())
        return fail("no output file name");
    if (IsSameFile(path, log.path))
        return fail(kOutputIsInputText);

    // A short name of our own in the target's folder, so long target names still fit.
    fileio::AtomicFile file(".kalvora-export-");
    std::string why;
    if (!file.Create(path, &why))
        return fail(why);

    CReportWriters writers(log, view);
    IPrintLog& writer = writers.TextWriter();
    CExportSink sink(file, view.exportEncoding == ExportEncoding::Utf8);
    writer.SetTextSink(&sink);
    std::string text;
    try {
        if (!writer.WriteTextReport(text, zoomOnly, reportInterval, tabSeparated))
            why = log.records.empty() ? "the log holds no records" : "the report cannot be computed for this log";
        else
            sink.Finish(text, why);
    } catch (const std::bad_alloc&) {
        // A huge log: the temporary file must not stay behind.
        why = kNotEnoughMemoryText;
    }
    writer.SetTextSink(nullptr);
    if (why.empty())
        file.Commit(&why);
    if (!why.empty()) {
        file.Discard();
        Prompt().Show(kExportFailedText, MsgIcon::Error);
        return fail(why);
    }
    return true;
}

ZoomExportChoice AskZoomExport(bool zoomActive) {
    if (!zoomActive)
        return ZoomExportChoice::WholeLog;
    switch (Prompt().Show(kExportZoomQuestion, MsgIcon::Question, MsgButtons::YesNoCancel)) {
    case MsgAnswer::Yes: return ZoomExportChoice::ZoomedOnly;
    case MsgAnswer::No: return ZoomExportChoice::WholeLog;
    default: return ZoomExportChoice::Cancel;
    }
}

std::string ProposedExportPath(const std::string& logPath) {
    const auto dot = logPath.rfind('.');
    const auto sep = logPath.find_last_of("/\\");
    // A dot inside a folder name is no extension.
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
        return logPath;
    return logPath.substr(0, dot) + ".txt";
}

bool ExportLog(CLeqData& log, const ReportViewState& view, const std::string& path, bool zoomOnly) {
    if (IsSameFile(path, log.path)) {
        Prompt().Show(kExportOntoLogText, MsgIcon::Error);
        return false;
    }
    if (ExportText(log, view, path, zoomOnly, view.reportInterval, view.tabSeparated))
        return true;
    Prompt().Show(kExportLogFailedText, MsgIcon::Error);
    return false;
}

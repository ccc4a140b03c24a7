#include "report/ExportText.h"

#include "app/Codepage.h"
#include "app/Prompt.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

IPrintLog& CReportWriters::TextWriter() {
    switch (m_log.info.guideline) {
    case leq::kGuidelineBritish: return british;
    case leq::kGuidelineSwedish: return spinfo;
    default: return generic;
    }
}

namespace {

std::atomic<unsigned> g_tempCounter{0};

bool WriteAllFd(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

void SyncFolderOf(const std::string& path) {
    const auto cut = path.find_last_of('/');
    const std::string dir = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // best effort: the rename is already done
        ::close(fd);
    }
}

}  // namespace

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (a.empty() || b.empty() || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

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
        return fail(kExportIsInputText);

    // A short name of our own in the target's folder, so the rename stays on
    // one file system and long target names still fit.
    const auto cut = path.find_last_of('/');
    const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + ".kalvora-export-" + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter++) +
               ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail("cannot create " + path + ": " + std::strerror(errno));

    CReportWriters writers(log, view);
    std::string text;
    std::string why;
    if (!writers.TextWriter().WriteTextReport(text, zoomOnly, reportInterval, tabSeparated))
        why = log.records.empty() ? "the log holds no records" : "the report cannot be computed for this log";
    else if (!WriteAllFd(fd, view.encoding == ReportEncoding::Utf8 ? Cp1252ToUtf8(text) : text) || ::fsync(fd) != 0)
        why = std::string("cannot write ") + path + ": " + std::strerror(errno);
    if (::close(fd) != 0 && why.empty())
        why = std::string("cannot write ") + path + ": " + std::strerror(errno);
    if (why.empty() && ::rename(temp.c_str(), path.c_str()) != 0)
        why = "cannot replace " + path + ": " + std::strerror(errno);
    if (!why.empty()) {
        ::unlink(temp.c_str());
        Prompt().Show(kExportFailedText, MsgIcon::Error);
        return fail(why);
    }
    SyncFolderOf(path);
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

/*
 * Records measurement records into a log file, opens stored logs and applies correction changes.
 * StartFile writes an empty file and starts the writer thread; AppendRecord then adds to memory
 * and wakes it, and WriteQueued encodes under the lock but writes without it. FinishFile joins the
 * writer, retries what the disk refused and completes the header. Three counts carry the state:
 * records in memory, m_settled handled by the writer, and m_fileRecords on disk. The file has no
 * lock of its own, so the other methods touch it just while no writer runs.
 */
#include "log/CLogFrameCore.h"
#include "log/Guidelines.h"

#include "base/Prompt.h"
#include "base/SettingsEntries.h"
#include "base/SettingsRecord.h"
#include "mic/MicData.h"

#include <algorithm>
#include <cstring>
#include <ctime>

using namespace leq;

namespace {

constexpr std::uint64_t kFirstRecordOffset = LogHeader::kSize + LogInfoBlock::kSize;

// Doubles as the length of a file holding i records, which is how the whole-file writes size their
// image and the failed ones find where to cut.
std::uint64_t RecordOffset(std::size_t i) { return kFirstRecordOffset + std::uint64_t(i) * LogRecord::kSize; }

}  // namespace

// A null view is replaced by the do-nothing m_nullView, so m_view can be called without a check.
// If no info block can be loaded, the defaults from the base class stay.
CLogFrameCore::CLogFrameCore(SettingsRecord& settings, ILogFrameView* view)
    : m_settings(settings), m_view(view ? view : &m_nullView) {
    LoadDefaultInfo();
}

CLogFrameCore::~CLogFrameCore() {
    // The writer uses m_file and the records, so it must be joined before either goes away;
    // destroying a joinable std::thread would also end the program.
    StopWriter();
    CloseFile();
}

void CLogFrameCore::CloseFile() { m_file.Close(); }

namespace {

struct StoredInfo {
    LogInfoBlock block;
};

// A block of another version is passed over.
const settings::EntryList<StoredInfo> kInfoEntries{
    RegKey::LogFrame, settings::Reading::Each,
    {settings::Record<StoredInfo, LogInfoBlock::kSize>(
        CLogFrameCore::kLogInfoValue,
        [](const std::uint8_t* b, std::size_t n, StoredInfo& s) { return GetU32(b) == kInfoVersion && DecodeInfo(b, n, s.block); },
        [](const StoredInfo& s, std::uint8_t* out) { EncodeInfo(s.block, out); })}};

}  // namespace

bool CLogFrameCore::LoadDefaultInfo() {
    StoredInfo stored;
    // kInfoEntries has a single entry, so any result but 1 means no usable block was read, and the
    // current defaults are kept.
    if (kInfoEntries.Load(stored) != 1)
        return false;
    CMutexLock lock(*this);
    defaultInfo = stored.block;
    // The stored block carries the version of the program that saved it; new logs must name the
    // running one.
    SetTextField(defaultInfo.programVersion, kProgramVersion);
    info = defaultInfo;
    return true;
}

bool CLogFrameCore::SaveDefaultInfo() {
    StoredInfo stored;
    {
        // Copied under the lock so that the save itself runs without holding up the log.
        CMutexLock lock(*this);
        stored.block = defaultInfo;
    }
    return kInfoEntries.Save(stored);
}

bool CLogFrameCore::Reset() {
    {
        CMutexLock lock(*this);
        if (m_recording)
            return false;
        CLeqData::Reset();
        m_view->EndSelection();
        selectionActive = false;
    }
    m_view->RequestRedraw();
    m_view->RefreshInfoTab();
    return true;
}

void CLogFrameCore::TakeCorrections(bool redraw) {
    header.leqCorrection = m_settings.leqCorrection;
    header.levelCorrection = m_settings.levelCorrection;
    header.uncertainty = m_settings.uncertainty;
    if (redraw)
        m_view->RequestRedraw();
}

// Fills the part of defaultInfo that follows from the settings; StartFile calls it with the lock
// held and then copies the result to info, which goes into the file.
void CLogFrameCore::UpdateDefaultInfoFromSettings(int channel, std::uint32_t periodLength) {
    LogInfoBlock& d = defaultInfo;
    d.logInterval = m_settings.logInterval;
    d.passwordOnStop = m_settings.requirePassword ? 1 : 0;
    d.calibrateAroundLog = m_settings.requireCalibration ? 1 : 0;
    d.leqWarningLevel = m_settings.leqWarningLevel;
    d.lmaxWarningLevel = m_settings.lmaxWarningLevel;
    d.lcpeakWarningLevel = m_settings.lcPeakWarningLevel;

    if (guideline::KeepsRollingLeq(d.guideline)) {
        BritishParams bp = GetBritishParams(d);
        bp.periodLength = periodLength;
        bp.periodOffset = 0;
        // A window above 28800 falls back to the period: with a periodLength of 3600, a
        // rollingLength of 40000 becomes 3600, while 28800 itself is kept.
        if (bp.rollingLength > 28800)
            bp.rollingLength = periodLength;
        SetBritishParams(d, bp);
    }

    const int ch = channel == 1 ? 1 : 0;
    const std::string title = TextField(m_settings.channelTitle[ch]);
    SetTextFieldUtf8(d.micName, title);
    d.micClass = static_cast<std::uint16_t>(m_settings.micClass[ch]);
    d.micSensitivity = m_settings.micSensitivity[ch];
    // Cleared before the lookup below, so that a microphone that is not found does not inherit the
    // date or verification of the one used before.
    d.preampGain = 0;
    d.micCalibrationDate = 0;
    SetTextField(d.micVerification, "");

    const CMicCompLoader list;
    double sens = 0;
    std::uint32_t date = 0;
    std::string verified;
    // A channel without a title is looked up under a placeholder name. When the lookup succeeds,
    // its sensitivity replaces the one from the settings.
    if (list.Find(title.empty() ? (ch == 0 ? "<Mic1>" : "<Mic2>") : title, sens, date, &verified)) {
        d.micSensitivity = sens;
        d.micCalibrationDate = date;
        SetTextFieldUtf8(d.micVerification, verified);
    }

    d.soundcardRate = 0;
    d.soundcardBits = 0;
    std::memset(d.reserved1, 0, sizeof d.reserved1);
    d.soundcardCalibration = 0;
    std::memset(d.reserved2, 0, sizeof d.reserved2);
}

// Everything up to the first write happens under one hold of the lock, and m_recording is set just
// after that write succeeded. A failure therefore leaves the log not recording, with the reason in
// the error text.
bool CLogFrameCore::StartFile(const std::string& target, std::uint32_t weightingIndex, bool slow, int channel,
                              std::uint32_t periodLength) {
    {
        CMutexLock lock(*this);
        if (m_recording)
            return false;
        m_audioAvailable = false;
        CloseFile();
        // Opened before the records are cleared, so a target that cannot be created leaves the
        // previous log's records in memory.
        if (!m_file.Open(target, fileio::File::Mode::CreateTruncate)) {
            SetError("cannot create the file: " + m_file.ErrorText());
            return false;
        }

        ClearRecords();
        overallPeak = 0.0;
        overallMax = 0.0;
        overallMin = 200.0;
        m_view->EndSelection();
        selectionActive = false;
        m_pendingCorrection = false;
        m_periodLeq = m_rollingLeq = 0;

        UpdateDefaultInfoFromSettings(channel, periodLength);
        // Must come before the header is filled, which takes the microphone's sensitivity and
        // class from info.
        info = defaultInfo;

        header = LogHeader{};
        header.magic = kMagicCurrent;
        header.flags = (slow ? kFlagSlow : 0) | (channel == 1 ? kFlagSecondChannel : 0);
        header.weightingIndex = weightingIndex;
        header.micSensitivityStart = info.micSensitivity;
        header.micClass = info.micClass;
        // No redraw here, because the lock is still held; it is requested once the block has
        // ended.
        TakeCorrections(false);
        header.startTime = static_cast<std::uint32_t>(std::time(nullptr));

        m_fileRecords = 0;
        // With the records just cleared, this writes the header and the info block alone. A disk
        // that refuses them is noticed before recording begins.
        if (!WriteAll()) {
            SetError("cannot write the file: " + m_file.ErrorText());
            // Closed before removal, since some platforms refuse to delete an open file.
            CloseFile();
            RemoveFailedFile(target);
            return false;
        }
        SetError("");
        // The counters are reset before m_recording is set: RecordCount reads both without the
        // lock and would otherwise report the previous recording's count for a moment.
        m_settled = 0;
        m_corrections = m_correctionsTried = m_correctionsWritten = 0;
        m_recording = true;
        m_writeFailing = false;
        m_troubleUntold = false;
        path = target;
        // The new thread first takes the log's lock, so it cannot run a pass until this block has
        // ended and the state is complete.
        StartWriter();
        m_view->EnablePlayAudio(false);
    }
    m_view->RequestRedraw();
    m_view->RefreshInfoTab();
    return true;
}

// Builds the complete file image in memory and replaces the file's content with it; the truncation
// removes whatever lay beyond. Must not run beside the writer: StartFile calls it before the
// thread exists and FinishFile after joining it.
bool CLogFrameCore::WriteAll() {
    std::vector<std::uint8_t> img(static_cast<std::size_t>(RecordOffset(records.size())));
    EncodeHeader(header, img.data());
    EncodeInfo(info, img.data() + LogHeader::kSize);
    for (std::size_t i = 0; i < records.size(); ++i)
        EncodeRecord(records[i], img.data() + RecordOffset(i));
    if (!m_file.WriteAt(img.data(), img.size(), 0) || !m_file.Truncate(img.size()) || !m_file.Sync())
        return false;
    m_fileRecords = records.size();
    return true;
}

// Used by FinishFile once the writer has ended. It resumes at m_fileRecords, the first record not
// known to be on disk.
bool CLogFrameCore::WritePendingRecords() {
    // Records that missed the disk earlier go first, so the file keeps whole,
    // ordered records whatever failed in between.
    const std::size_t n = records.size() - m_fileRecords;
    if (n == 0)
        return true;
    // Written in chunks from a stack buffer: nothing is allocated per record.
    constexpr std::size_t kChunk = 64;
    std::uint8_t img[kChunk * LogRecord::kSize];
    const std::uint64_t at = RecordOffset(m_fileRecords);
    bool ok = true;
    for (std::size_t done = 0; ok && done < n;) {
        // With 150 records pending the passes take 64, 64 and 22.
        const std::size_t k = std::min(kChunk, n - done);
        for (std::size_t i = 0; i < k; ++i)
            EncodeRecord(records[m_fileRecords + done + i], img + i * LogRecord::kSize);
        ok = m_file.WriteAt(img, k * LogRecord::kSize, RecordOffset(m_fileRecords + done));
        done += k;
    }
    // m_fileRecords stays as it was, so chunks of this call that did get through are cut off too
    // and count as unwritten.
    if (!ok || !m_file.Sync()) {
        // Cut any partial record off again so the file stays readable.
        m_file.Truncate(at);
        return false;
    }
    m_fileRecords = records.size();
    return true;
}

bool CLogFrameCore::AppendRecord(std::uint32_t elapsed, double levelMin, double levelMax, double levelMean,
                                 double sessionLeq, double lcPeak, bool overload, double intervalLeq,
                                 double duration, std::uint16_t arrived) {
    // Called before the lock is taken, because it may show a message and the writer must not wait
    // for the user's answer.
    ReportWriteTrouble();
    bool corrected = false;
    {
        CMutexLock lock(*this);
        if (!m_recording)
            return false;
        LogRecord r;
        r.elapsed = elapsed;
        r.levelMin = static_cast<float>(levelMin);
        r.levelMax = static_cast<float>(levelMax);
        r.levelMean = static_cast<float>(levelMean);
        r.sessionLeq = static_cast<float>(sessionLeq);
        r.intervalLeq = static_cast<float>(intervalLeq);
        r.duration = static_cast<float>(duration);
        r.overload = overload ? 1 : 0;
        r.lcPeak = static_cast<float>(lcPeak);
        r.reserved = arrived;
        // Worked out before the record is pushed, so at this point records holds the earlier ones
        // alone.
        m_periodLeq = LivePeriodLeq(elapsed, intervalLeq, duration);
        r.periodLeq = static_cast<float>(m_periodLeq);
        FollowExtremes(r);

        // Within the reserved capacity: nothing is allocated per record.
        records.push_back(r);
        selectionLeq.push_back(0.0f);

        if (guideline::KeepsRollingLeq(info.guideline)) {
            const std::uint32_t window = GetBritishParams(info).rollingLength;
            // Until more than one window has passed, the session Leq stands in. With a window of
            // 60, elapsed 60 still uses it and elapsed 61 takes RollingLeq, ending at the record
            // just pushed.
            m_rollingLeq = elapsed > window ? RollingLeq(records.size() - 1, window) : double(r.sessionLeq);
            rollingLeq.push_back(static_cast<float>(m_rollingLeq));
        }

        // Applied after the push, so the new record, measured under the old correction, is shifted
        // with the others.
        if (m_pendingCorrection) {
            ApplyPendingCorrection();
            corrected = true;
        }
        m_writerWake.notify_one();
    }
    // The graph is redrawn once the writer has the record on disk.
    if (corrected)
        m_view->RefreshInfoTab();
    return true;
}

// ---- the writer ------------------------------------------------------------------

void CLogFrameCore::StartWriter() {
    m_writerStop = false;
    // Assigning to a std::thread that is still joinable ends the program, so an earlier writer
    // must have gone through StopWriter first.
    m_writer = std::thread([this] { WriterLoop(); });
}

// Does nothing when no writer runs, so the destructor can call it after FinishFile has. The join
// happens outside the lock, which the writer needs to finish its queue.
void CLogFrameCore::StopWriter() {
    {
        CMutexLock lock(*this);
        if (!m_writer.joinable())
            return;
        // Set under the lock, so the writer cannot miss it between testing its condition and going
        // to sleep.
        m_writerStop = true;
    }
    m_writerWake.notify_all();
    m_writer.join();
}

// Compares with what was handled or tried, not with what reached the disk; otherwise a failing
// disk would keep the writer spinning. With 10 records settled but 7 on file there is no work, and
// the 11th wakes a pass that writes from index 7.
bool CLogFrameCore::WriterHasWork() const {
    return m_settled.load() < records.size() || m_correctionsTried != m_corrections;
}

void CLogFrameCore::WriterLoop() {
    std::vector<std::uint8_t> img;  // the writer's own: it may allocate, the reading path may not
    std::unique_lock<CMutex> lock(*this);
    for (;;) {
        // The wait releases the lock while sleeping. A stop request alone does not end the loop:
        // queued work is written first.
        m_writerWake.wait(lock, [this] { return m_writerStop || WriterHasWork(); });
        if (!WriterHasWork())
            break;  // asked to end, and everything queued is handled
        WriteQueued(lock, img);
        m_writerDone.notify_all();
    }
    m_writerStop = false;
    m_writerDone.notify_all();
}

void CLogFrameCore::WriteQueued(std::unique_lock<CMutex>& lock, std::vector<std::uint8_t>& img) {
    // What to write is taken under the lock; the write and the sync run without it.
    const std::size_t target = records.size();
    const unsigned correction = m_corrections;
    // A correction changes records already on disk, so appending is not enough until a rewrite for
    // the newest one has succeeded.
    const bool whole = m_correctionsWritten != correction;
    const std::size_t from = whole ? 0 : m_fileRecords.load();
    if (whole) {
        img.resize(static_cast<std::size_t>(RecordOffset(target)));
        // The count goes into a copy, leaving the shared header untouched by the writer.
        LogHeader h = header;
        h.recordCount = static_cast<std::uint32_t>(target);
        EncodeHeader(h, img.data());
        EncodeInfo(info, img.data() + LogHeader::kSize);
        for (std::size_t i = 0; i < target; ++i)
            EncodeRecord(records[i], img.data() + RecordOffset(i));
    } else {
        img.resize((target - from) * LogRecord::kSize);
        for (std::size_t i = from; i < target; ++i)
            EncodeRecord(records[i], img.data() + (i - from) * LogRecord::kSize);
    }
    // Noted before unlocking, from the value captured above: a correction arriving during the
    // write makes m_corrections differ again and brings another pass.
    m_correctionsTried = correction;
    lock.unlock();

    bool ok;
    if (whole) {
        ok = m_file.WriteAt(img.data(), img.size(), 0) && m_file.Truncate(img.size()) && m_file.Sync();
    } else {
        // Records that missed the disk earlier go first, so the file keeps whole,
        // ordered records whatever failed in between; a partial record is cut off again.
        ok = m_file.WriteAt(img.data(), img.size(), RecordOffset(from)) && m_file.Sync();
        if (!ok)
            m_file.Truncate(RecordOffset(from));
    }

    lock.lock();
    if (ok) {
        // Set to the captured target, not records.size(), because records may have been appended
        // during the write; they are left to the next pass.
        m_fileRecords = target;
        if (whole)
            m_correctionsWritten = correction;
    }
    NoteWriteOutcome(ok);
    m_settled = target;  // reported now: on disk, or kept in memory with the failure told
    m_view->RequestRedraw();
}

// Raises the message at the start of a run of failures only: fail, fail, success, fail gives two.
// A success does not withdraw one that is still untold.
void CLogFrameCore::NoteWriteOutcome(bool ok) {
    if (ok) {
        m_writeFailing = false;
    } else if (!m_writeFailing) {
        m_writeFailing = true;
        m_troubleUntold = true;
    }
}

void CLogFrameCore::ReportWriteTrouble() {
    // The relaxed load keeps the usual case cheap; the exchange lets just one of several calling
    // threads show the message.
    if (m_troubleUntold.load(std::memory_order_relaxed) && m_troubleUntold.exchange(false))
        Prompt().Show(kWriteFailedText, MsgIcon::Error);
}

bool CLogFrameCore::WaitForWriter(std::chrono::steady_clock::time_point deadline) {
    bool drained;
    {
        std::unique_lock<CMutex> lock(*this);
        const auto done = [this] { return !m_recording || !WriterHasWork(); };
        // The endless deadline gets a plain wait, since converting time_point::max() to another
        // clock inside wait_until could overflow.
        if (deadline == std::chrono::steady_clock::time_point::max()) {
            m_writerDone.wait(lock, done);
            drained = true;
        } else {
            // Yields the condition's value at the end, so a pass that finishes right at the
            // deadline still counts as drained.
            drained = m_writerDone.wait_until(lock, deadline, done);
        }
    }
    ReportWriteTrouble();
    return drained;
}

// While recording this is the newest record the writer has handled, not the newest appended. The
// pointer leads into records and is invalid once that is cleared or reallocated.
const LogRecord* CLogFrameCore::LastRecord() const {
    const std::size_t n = RecordCount();
    return n == 0 ? nullptr : &records[n - 1];
}

// Runs from AppendRecord with the lock held. Records are stored corrected, so they move by the
// difference: from a leqCorrection of 1.0 to 1.5, a session Leq of 60.0 becomes 60.5.
void CLogFrameCore::ApplyPendingCorrection() {
    EnsureBritishValues();  // shifted below with the rest
    // Both differences must be taken before the header receives the new values, or they would be
    // zero.
    const double dLeq = m_newLeqCorrection - header.leqCorrection;
    const double dLevel = m_newLevelCorrection - header.levelCorrection;
    // The statistics shift by the difference to the settings' corrections, so
    // they hear of the change before anything stores the new values.
    if (m_correctionListener)
        m_correctionListener(m_newLeqCorrection, m_newLevelCorrection);
    m_settings.leqCorrection = m_newLeqCorrection;
    m_settings.levelCorrection = m_newLevelCorrection;
    header.leqCorrection = m_newLeqCorrection;
    header.levelCorrection = m_newLevelCorrection;
    for (LogRecord& r : records) {
        r.levelMin = static_cast<float>(r.levelMin + dLevel);
        r.levelMax = static_cast<float>(r.levelMax + dLevel);
        r.levelMean = static_cast<float>(r.levelMean + dLevel);
        r.lcPeak = static_cast<float>(r.lcPeak + dLevel);
        r.sessionLeq = static_cast<float>(r.sessionLeq + dLeq);
        r.periodLeq = static_cast<float>(r.periodLeq + dLeq);
    }
    RecomputeExtremes();
    header.recordCount = static_cast<std::uint32_t>(records.size());
    ++m_corrections;  // the writer rewrites the whole file
    for (float& v : rollingLeq)
        v = static_cast<float>(v + dLeq);
    // The live values move as well, so that GetBritishValues agrees with the shifted records.
    m_periodLeq += dLeq;
    if (guideline::KeepsRollingLeq(info.guideline))
        m_rollingLeq += dLeq;
    m_pendingCorrection = false;
}

bool CLogFrameCore::RequestCorrectionChange(double newLeqCorrection, double newLevelCorrection) {
    CMutexLock lock(*this);
    if (!m_recording || m_pendingCorrection)
        return false;
    m_newLeqCorrection = newLeqCorrection;
    m_newLevelCorrection = newLevelCorrection;
    // Only noted here; the change happens in the next AppendRecord, on that caller's thread.
    m_pendingCorrection = true;
    return true;
}

bool CLogFrameCore::FinishFile(double micSensitivityEnd) {
    {
        // The lock is held for the check alone, since StopWriter needs it free.
        CMutexLock lock(*this);
        if (!m_recording)
            return false;
    }
    // Everything queued reaches the disk (or fails to) before the file is completed.
    StopWriter();
    ReportWriteTrouble();
    bool failed = false;
    {
        CMutexLock lock(*this);
        header.micSensitivityEnd = micSensitivityEnd;
        // The last chance for what the disk refused before: a whole rewrite still
        // owed by a correction, or the records that missed the file.
        if (m_correctionsWritten != m_corrections) {
            failed = !WriteAll();
            if (!failed)
                m_correctionsWritten = m_corrections;
        } else {
            failed = !WritePendingRecords();
        }
        // The header counts what the file holds; records the disk refused stay in memory only.
        header.recordCount = static_cast<std::uint32_t>(m_fileRecords);
        std::uint8_t img[kFirstRecordOffset];
        EncodeHeader(header, img);
        EncodeInfo(info, img + LogHeader::kSize);
        if (!m_file.WriteAt(img, sizeof img, 0) || !m_file.Sync())
            failed = true;
        // A close can report a write error that was held back, so it counts towards the result.
        if (!m_file.Close())
            failed = true;
        m_periodLeq = m_rollingLeq = 0;
        // Set before m_recording is cleared, so a RecordCount call without the lock sees all
        // records on either side of the switch.
        m_settled = records.size();
        m_recording = false;
        m_writeFailing = false;
    }
    // Stored before the listener runs, so it can ask LastFinishFailed; message, view and listener
    // all come after the lock is released.
    m_lastFinishFailed = failed;
    if (failed)
        Prompt().Show(kFinishFailedText, MsgIcon::Error);
    m_view->RequestRedraw();
    m_view->RefreshInfoTab();
    if (m_finishListener)
        m_finishListener();
    return !failed;
}

bool CLogFrameCore::OpenForViewing(const std::string& source, bool& noData) {
    noData = false;
    bool ok;
    {
        CMutexLock lock(*this);
        if (m_recording)
            return false;
        m_view->EndSelection();
        selectionActive = false;
        ok = Load(source, noData);
        if (ok)
            EnsureBritishValues();  // the graph only reads them
    }
    // Done after a failed load too, because the selection has been ended either way.
    m_view->RequestRedraw();
    m_view->RefreshInfoTab();
    return ok;
}

// Gives the newest values while a log with a rolling-Leq guideline is recording; in other cases
// both outputs are zero and the result is false.
bool CLogFrameCore::GetBritishValues(double& periodLeq, double& rollingLeqOut) {
    CMutexLock lock(*this);
    if (m_recording && guideline::KeepsRollingLeq(info.guideline)) {
        periodLeq = m_periodLeq;
        rollingLeqOut = m_rollingLeq;
        return true;
    }
    periodLeq = rollingLeqOut = 0;
    return false;
}

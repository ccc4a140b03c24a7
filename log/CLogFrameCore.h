#pragma once
// The recording side of the system's one log object. The log graph widget
// (CLogFrame) derives from this class; the command-line tool uses it as is.
// Every operation takes the log's own lock (this object is the CMutex) and
// releases it before asking the view to redraw or refresh.
//
// While a file records, a writer thread of the log does the durable writes, so
// the reading path never waits for the disk: AppendRecord keeps the record in
// memory and wakes the writer. A record counts as reported (RecordCount,
// LastRecord) once the writer has handled it: on disk, or refused by the disk
// and kept in memory. The writer takes the log's lock only, never the
// statistics lock, and never holds it while it writes or syncs.

#include "base/CThread.h"
#include "base/FileIO.h"
#include "log/CLeqData.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SettingsRecord;

// What the core asks of the graph page; all of it optional.
class ILogFrameView {
public:
    virtual ~ILogFrameView() = default;
    // Also called by the log's writer thread (under the log's lock) once a record is on disk.
    virtual void RequestRedraw() {}
    virtual void RefreshInfoTab() {}
    virtual void EndSelection() {}
    virtual void EnablePlayAudio(bool) {}
};

class CLogFrameCore : public CLeqData, public CMutex {
public:
    // The main settings record is owned by the main view and outlives the log
    // object; a pending correction change is written back into it.
    explicit CLogFrameCore(SettingsRecord& settings, ILogFrameView* view = nullptr);
    ~CLogFrameCore() override;

    void SetView(ILogFrameView* view) {
        CMutexLock lock(*this);  // the writer calls the view under the lock
        m_view = view ? view : &m_nullView;
    }

    // Refused while recording; otherwise empties the log.
    bool Reset() override;

    bool StartFile(const std::string& path, std::uint32_t weightingIndex, bool slow, int channel,
                   std::uint32_t periodLength);
    // `arrived`: 0 when all the record's readings came, else how many did (kept
    // in the record's reserved bytes, which older readers pass over).
    bool AppendRecord(std::uint32_t elapsed, double levelMin, double levelMax, double levelMean, double sessionLeq,
                      double lcPeak, bool overload, double intervalLeq, double duration, std::uint16_t arrived = 0);
    // Waits for the writer to drain, so the file is complete when it returns.
    bool FinishFile(double micSensitivityEnd);
    // Called on the caller's thread once FinishFile has completed the file (or
    // failed to), after the log's lock is released: every record is reported then.
    using FinishListener = std::function<void()>;
    void SetFinishListener(FinishListener listener) { m_finishListener = std::move(listener); }
    bool OpenForViewing(const std::string& path, bool& noData);
    bool GetBritishValues(double& periodLeq, double& rollingLeqOut);
    // Copies the settings' corrections into the header (no lock taken).
    void TakeCorrections(bool redraw);
    // Asks for a correction change to be applied with the next record; false
    // when not recording or a change is already pending.
    bool RequestCorrectionChange(double newLeqCorrection, double newLevelCorrection);
    // Who carries a correction change into the live statistics when the log
    // applies it (the main view: its log-interval windows, holds and remaining
    // Leq move by the difference, and it stores the new corrections). Without
    // one, the log writes the corrections into the settings itself.
    using CorrectionListener = std::function<void(double newLeqCorrection, double newLevelCorrection)>;
    void SetCorrectionListener(CorrectionListener listener) { m_correctionListener = std::move(listener); }

    bool IsRecording() const { return m_recording; }
    // Records reported so far and the newest of them: while a file records,
    // those the writer has handled; otherwise all of them.
    std::size_t RecordCount() const { return m_recording ? m_settled.load() : CLeqData::RecordCount(); }
    const LogRecord* LastRecord() const;
    // Waits until the writer has handled every record appended so far, or
    // until `deadline`; true when it has. Not with the log's lock held. Tells
    // ReportWriteTrouble's news afterwards.
    bool WaitForWriter(std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());
    // Tells the user, on the caller's thread, of a failed write the writer met
    // (once per run of failures). One atomic load when there is none: the
    // reading path calls it with every reading.
    void ReportWriteTrouble();
    // Whether the last FinishFile could not complete the file, and how many
    // records the file holds (the rest stayed in memory).
    bool LastFinishFailed() const { return m_lastFinishFailed; }
    std::size_t FileRecordCount() const { return m_fileRecords.load(); }
    bool IsCorrectionPending() const { return m_pendingCorrection; }
    bool IsAudioAvailable() const { return m_audioAvailable; }

    // The "LogInfo" value under the LogFrame key: read at construction, written by SaveSettings.
    bool LoadDefaultInfo();
    bool SaveDefaultInfo();

    static constexpr const char* kLogInfoValue = "LogInfo";
    static constexpr const char* kWriteFailedText =
        "Failed to write to the logfile!\n\nThe log records are kept in memory. Check the disk.";
    static constexpr const char* kFinishFailedText =
        "Failed to complete the logfile!\n\nThe log records are kept in memory. Check the disk.";

protected:
    SettingsRecord& settings() { return m_settings; }
    ILogFrameView& view() { return *m_view; }

private:
    bool WriteAll();             // header, block and all records from offset 0, synced
    bool WritePendingRecords();  // records not yet on disk, synced
    void ApplyPendingCorrection();
    void CloseFile();
    void StartWriter();
    void StopWriter();  // lets the writer finish what is queued; not with the log's lock held
    void WriterLoop();
    bool WriterHasWork() const;
    // One pass of the writer, entered and left with the log's lock held.
    void WriteQueued(std::unique_lock<CMutex>& lock, std::vector<std::uint8_t>& img);
    void NoteWriteOutcome(bool ok);
    void UpdateDefaultInfoFromSettings(int channel, std::uint32_t periodLength);

    SettingsRecord& m_settings;
    CorrectionListener m_correctionListener;
    ILogFrameView m_nullView;
    ILogFrameView* m_view;

    std::atomic<bool> m_recording{false};  // also read by RecordCount on other threads
    double m_periodLeq = 0;   // newest British values, corrected
    double m_rollingLeq = 0;
    bool m_pendingCorrection = false;
    double m_newLeqCorrection = 0;
    double m_newLevelCorrection = 0;
    bool m_audioAvailable = false;
    bool m_writeFailing = false;  // inside a run of failed record writes
    std::atomic<bool> m_troubleUntold{false};
    bool m_lastFinishFailed = false;
    fileio::File m_file;          // the file being recorded
    std::atomic<std::size_t> m_fileRecords{0};  // records that reached the file
    FinishListener m_finishListener;

    // The writer; what it reads and writes below is guarded by the log's lock.
    std::thread m_writer;
    std::condition_variable_any m_writerWake;  // new work, or the writer should end
    std::condition_variable_any m_writerDone;  // a pass ended
    bool m_writerStop = false;
    std::atomic<std::size_t> m_settled{0};  // records the writer has handled
    // A correction rewrites every stored record: the whole file is owed until a
    // rewrite of the newest correction succeeds, and tried again with the next record.
    unsigned m_corrections = 0;
    unsigned m_correctionsTried = 0;
    unsigned m_correctionsWritten = 0;
};

#pragma once
// The recording side of the system's one log object. The log graph widget
// (CLogFrame) derives from this class; the command-line tool uses it as is.
// Every operation takes the log's own lock (this object is the CMutex) and
// releases it before asking the view to redraw or refresh.

#include "base/CThread.h"
#include "base/FileIO.h"
#include "log/CLeqData.h"

#include <cstdint>
#include <functional>
#include <string>

struct SettingsRecord;

// What the core asks of the graph page; all of it optional.
class ILogFrameView {
public:
    virtual ~ILogFrameView() = default;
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

    void SetView(ILogFrameView* view) { m_view = view ? view : &m_nullView; }

    // Refused while recording; otherwise empties the log.
    bool Reset() override;

    bool StartFile(const std::string& path, std::uint32_t weightingIndex, bool slow, int channel,
                   std::uint32_t periodLength);
    // `arrived`: 0 when all the record's readings came, else how many did (kept
    // in the record's reserved bytes, which older readers pass over).
    bool AppendRecord(std::uint32_t elapsed, double levelMin, double levelMax, double levelMean, double sessionLeq,
                      double lcPeak, bool overload, double intervalLeq, double duration, std::uint16_t arrived = 0);
    bool FinishFile(double micSensitivityEnd);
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
    // Whether the last FinishFile could not complete the file, and how many
    // records the file holds (the rest stayed in memory).
    bool LastFinishFailed() const { return m_lastFinishFailed; }
    std::size_t FileRecordCount() const { return m_fileRecords; }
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
    bool ApplyPendingCorrection();  // false when the file could not be rewritten
    void CloseFile();
    void UpdateDefaultInfoFromSettings(int channel, std::uint32_t periodLength);

    SettingsRecord& m_settings;
    CorrectionListener m_correctionListener;
    ILogFrameView m_nullView;
    ILogFrameView* m_view;

    bool m_recording = false;
    double m_periodLeq = 0;   // newest British values, corrected
    double m_rollingLeq = 0;
    bool m_pendingCorrection = false;
    double m_newLeqCorrection = 0;
    double m_newLevelCorrection = 0;
    bool m_audioAvailable = false;
    bool m_writeFailing = false;  // inside a run of failed record writes
    bool m_lastFinishFailed = false;
    fileio::File m_file;          // the file being recorded
    std::size_t m_fileRecords = 0;  // records that reached the file
};

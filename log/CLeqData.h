#pragma once
// The in-memory log: header, information block, records and the per-record
// arrays derived from them; whole-file Load/Save of every .leq layout; and the
// statistics over stored records that the graph, the reports and the export use.

#include "log/Guidelines.h"
#include "log/LeqFormat.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

class CLeqData {
public:
    // Fourteen days of ten-second records.
    static constexpr std::size_t kReservedRecords = 120960;

    CLeqData();
    virtual ~CLeqData();
    CLeqData(const CLeqData&) = delete;
    CLeqData& operator=(const CLeqData&) = delete;

    // Empties the log: header with magic and startTime = now, block = defaultInfo.
    virtual bool Reset();
    // Writes the whole log as a new file; on failure no file is left.
    virtual bool Save(const std::string& path);
    // Replaces the log by the file's content. False on failure, with noData set
    // when the file was readable but held no complete record; getError() says why.
    virtual bool Load(const std::string& path, bool& noData);

    // Why the last Load or Save failed (empty after a success).
    const std::string& getError() const { return m_error; }
    bool isOK() const { return m_error.empty(); }

    // --- statistics over the records ---

    // Leq of the records after the one ending at tFrom up to the one ending at
    // tTo, plus correction; also the highest levelMax considered. Writes the
    // running Leq into selectionLeq (not for the whole-log shortcut).
    bool LeqOverRange(double& leq, std::uint32_t tFrom, std::uint32_t tTo, double correction,
                      double* maxLevel = nullptr);
    // The same, with the running Leq into `running` (sized to the records; the
    // entries outside the range are left as they are), the log untouched.
    bool LeqOverRange(double& leq, std::uint32_t tFrom, std::uint32_t tTo, double correction, double* maxLevel,
                      std::vector<float>& running) const;
    // British period number of elapsed time t; P and O from info (fromFile) or
    // defaultInfo. A period length of 0 makes the whole log one period.
    std::int32_t PeriodIndex(std::uint32_t t, bool fromFile) const;
    // Corrected Leq of the last `window` seconds up to record i; 0 when it cannot be computed.
    double RollingLeq(std::size_t i, std::uint32_t window);
    // rollingLeq of every record of a British log in one pass: RollingLeq for the
    // records that end after the window's length, their sessionLeq before.
    void FillRollingLeq(std::uint32_t window);
    // periodLeq of every record from the block's period parameters.
    void RecomputePeriodLeq();
    // Load leaves the period Leq of a British log's records and its rollingLeq to
    // be worked out on first need, so that reading a log (info, a report of
    // another kind) does not wait for them. Every reader of those values calls
    // this first, and a log opened for viewing has them worked out then, so the
    // graph only reads them: it fills them once, is a single atomic load after
    // that, and may be called from several threads. Logically const: it only
    // fills in what the loaded file already implies.
    void EnsureBritishValues() const;
    bool BritishValuesPending() const { return m_britishPending.load(std::memory_order_acquire); }
    // The periodLeq a new record gets while recording; 0 unless defaultInfo's guideline keeps
    // period Leqs (British).
    double LivePeriodLeq(std::uint32_t elapsed, double intervalLeq, double duration) const;

    // Clock time of a record ("Jan 5 2026  12:00:05" or "12:00:05"); "<ERROR>" when
    // the time cannot be converted.
    std::string FormatRecordTime(std::uint32_t elapsed, bool withDate, bool roundTo5) const;
    // A clock time in a guideline's language; t = 0 means the log's start (or
    // the first visible record while a selection is active).
    std::string FormatLogClock(bool withDate, bool withTime, std::uint32_t t, std::uint32_t guideline) const;
    // "1d01h01m01s"; 0 means the duration of the log.
    std::string FormatLogDuration(std::uint32_t seconds) const;
    // "15m" for multiples of 60 seconds, else "90s".
    static std::string FormatIntervalLabel(std::uint32_t seconds);
    // Duration text without a log: the same rules as FormatLogDuration for seconds > 0.
    static std::string FormatDuration(std::uint32_t seconds);

    // The first record (index) whose elapsed time is not after its predecessor's,
    // which marks a damaged file; 0 when the times increase throughout.
    std::size_t DisorderedRecord() const { return m_disordered; }

    // Drops the records that no evaluation can use (see log/UsableRecords.h)
    // from a loaded log, before anything is worked out from them; returns how
    // many. The count stays for the pages that state the coverage.
    std::size_t LeaveOutDamagedRecords();
    std::size_t LeftOutRecords() const { return m_leftOut; }

    // Record count, newest record (nullptr when empty).
    std::size_t RecordCount() const { return records.size(); }
    const LogRecord* LastRecord() const { return records.empty() ? nullptr : &records.back(); }
    bool IsBritish() const { return guideline::KeepsRollingLeq(info.guideline); }

    // --- the log (read directly by the graph, the reports and the export) ---
    std::string path;  // the log file
    LogHeader header;
    LogInfoBlock info;
    std::vector<LogRecord> records;
    std::vector<float> rollingLeq;    // British logs only, corrected (see EnsureBritishValues)
    std::vector<float> selectionLeq;  // running Leq of the latest range computation
    LogInfoBlock defaultInfo;         // template copied into each new log
    double overallMax = 90.0;
    double overallMin = 50.0;
    double overallPeak = 100.0;

    // The graph's selection as the clock text needs it (the first record in
    // view); set with the selection (viewer::ApplySelection), never by drawing.
    bool selectionActive = false;
    std::uint32_t visibleFirst = 0;

protected:
    // Empties records and the derived arrays (capacity stays).
    void ClearRecords();
    // Raises/lowers overallMax, overallMin and overallPeak by one record.
    void FollowExtremes(const LogRecord& r);
    void RecomputeExtremes();
    void SetError(std::string text) { m_error = std::move(text); }

private:
    bool LoadFrom(std::FILE* f, bool& noData);
    // The energy of each record's intervalLeq into m_energy, for the passes below.
    void ComputeEnergies();
    void RecomputePeriodLeqFromEnergies();
    void FillRollingLeqFromEnergies(std::uint32_t window);
    static std::int32_t PeriodIndexOf(const BritishParams& bp, std::uint32_t t);

    std::string m_error;
    std::size_t m_disordered = 0;
    std::size_t m_leftOut = 0;
    mutable std::atomic<bool> m_britishPending{false};
    mutable std::mutex m_britishMutex;
    // Scratch of the British passes.
    std::vector<double> m_energy;
    struct WindowShare {
        double energy, time, rounded;
    };
    std::vector<WindowShare> m_share;
};

// Deletes a partly written file after a failure, but only a regular file.
void RemoveFailedFile(const std::string& file);

// Applies the first-edition Swedish conversion to a block image (guideline 1 ->
// 3) and returns the uncertainty it yields. Exposed for tests and tools.
double ConvertSwedishFirstEdition(LogInfoBlock& info);

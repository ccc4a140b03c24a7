#pragma once
// What the three guideline writers share: the log and view they report on,
// the report range (zoomed or whole log) and the table rows with their
// thinning by report interval.

#include "log/CLeqData.h"
#include "report/IPrintLog.h"
#include "report/ReportText.h"
#include "report/ReportViewState.h"

#include <cstdint>
#include <string>
#include <vector>

class CReportBase : public IPrintLog {
public:
    // Non-owning: the log view owns the log, the view state and the writers.
    CReportBase(const CLeqData& log, const ReportViewState& view) : m_log(log), m_view(view) {}

    struct Range {
        std::size_t first = 0, last = 0;  // record indexes, inclusive
        double finalLeq = 0;
        double maxLevel = -200.0;
        double maxPeak = -200.0;
        std::uint32_t duration = 0;
        bool zoomed = false;         // the zoom range is in effect
        bool selectionLeq = false;   // the Leq column reads the range's running Leq
    };

    // The zoom range when asked for, active and computable; else the whole log.
    // The log must hold at least one record.
    Range ComputeRange(bool zoomedOnly);

protected:
    // One table row: the record, and its SPL, Min and Max (group values when thinned).
    struct Row {
        std::size_t index;
        double spl, min, max;
    };

    // Calls fn(Row) for every row of the range.
    template <class Fn>
    void ForEachRow(const Range& r, unsigned reportInterval, Fn&& fn) const;

    // Leq column value of record i.
    double RowLeq(const Range& r, std::size_t i) const {
        return r.selectionLeq && i < m_rangeLeq.size() ? m_rangeLeq[i] : m_log.records[i].sessionLeq;
    }
    // Starts a row with its Time and OVLD cells, shared by every table.
    void BeginRow(report::CRowBuffer& row, report::CClockCache& clock, const LogRecord& rec) const {
        row.Begin();
        row.Time(clock, std::int64_t(m_log.header.startTime) + rec.elapsed);
        row.EndCell(11);
        row.Text(rec.overload ? "*" : " ", 1);
        row.EndCell(7);
    }

    // The file name row and the rest of the lines every report opens with.
    std::string FileName() const { return report::WithoutDirectory(m_log.path); }
    std::string Letters() const { return report::WeightingLetters(m_log.header.weightingIndex); }
    char TimeLetter() const { return (m_log.header.flags & 1u) ? 'S' : 'F'; }
    const char* TimeWeightingText() const { return (m_log.header.flags & 1u) ? "Slow" : "Fast"; }
    bool HasSensitivityDifference() const {
        return m_log.header.micSensitivityStart > 0 && m_log.header.micSensitivityEnd > 0;
    }
    double SensitivityDifference() const;
    bool IsSoundcardLog() const { return m_log.info.soundcardBits != 0; }
    // The comment with every line break as CR LF.
    std::string CommentText() const;

    const CLeqData& m_log;
    const ReportViewState& m_view;
    std::vector<float> m_rangeLeq;  // the zoom range's running Leq (ComputeRange)
};

template <class Fn>
void CReportBase::ForEachRow(const Range& r, unsigned reportInterval, Fn&& fn) const {
    const auto& recs = m_log.records;
    const bool thin = reportInterval != 0 && recs.size() >= 2 && reportInterval > recs.front().elapsed;
    if (!thin) {
        for (std::size_t i = r.first; i <= r.last; ++i)
            fn(Row{i, recs[i].levelMean, recs[i].levelMin, recs[i].levelMax});
        return;
    }
    bool haveGroup = false;
    std::uint32_t groupStart = 0;
    double sum = 0, top = -1e8, bottom = 1e8;
    unsigned long count = 0;
    for (std::size_t i = r.first; i <= r.last; ++i) {
        const LogRecord& rec = recs[i];
        const bool row = i == r.first || i == r.last || !haveGroup ||
                         std::int64_t(rec.elapsed) - std::int64_t(groupStart) >= std::int64_t(reportInterval);
        if (!row) {
            sum += rec.levelMean;
            if (rec.levelMax > top)
                top = rec.levelMax;
            if (rec.levelMin < bottom)
                bottom = rec.levelMin;
            ++count;
            continue;
        }
        if (count > 0)
            fn(Row{i, sum / double(count), bottom, top});
        else
            fn(Row{i, rec.levelMean, rec.levelMin, rec.levelMax});
        sum = 0;
        top = -1e8;
        bottom = 1e8;
        count = 0;
        groupStart = rec.elapsed;
        haveGroup = true;
    }
}

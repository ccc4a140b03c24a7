/*
 * Works out which records a report covers and the headline levels for them, plus the sensitivity
 * difference and the comment text. ComputeRange also has m_rangeLeq filled for a zoom, and RowLeq
 * reads it later, so it must run before rows are written with its Range.
 */
#include "report/CReportBase.h"

#include "log/LeqMath.h"

#include <algorithm>

CReportBase::Range CReportBase::ComputeRange(bool zoomedOnly) {
    Range r;
    const auto& recs = m_log.records;
    if (recs.empty())
        return r;
    if (zoomedOnly && m_view.zoomActive) {
        double leq = 0;
        // A false result falls through to the whole log, with zoomed left false.
        if (m_log.LeqOverRange(leq, m_view.zoomStart, m_view.zoomEnd, m_log.header.leqCorrection, nullptr, m_rangeLeq)) {
            std::size_t i = 0;
            // The scans rely on ascending elapsed times: for records at 10, 20, 30, 40 and a zoom
            // of 15 to 35, i is 1, j is 2 and the duration is 10.
            while (i < recs.size() && recs[i].elapsed < m_view.zoomStart)
                ++i;
            std::size_t j = i;
            while (j + 1 < recs.size() && recs[j + 1].elapsed <= m_view.zoomEnd)
                ++j;
            r.first = i;
            r.last = j;
            r.finalLeq = leq;
            for (std::size_t k = i; k <= j; ++k) {
                r.maxLevel = std::max(r.maxLevel, double(recs[k].levelMax));
                r.maxPeak = std::max(r.maxPeak, double(recs[k].lcPeak));
            }
            r.duration = recs[j].elapsed - recs[i].elapsed;
            r.zoomed = true;
            // A range over exactly the whole log is answered from the stored
            // session Leq and leaves no running Leq behind: the stored values
            // are that running Leq.
            r.selectionLeq = !(i == 0 && j + 1 == recs.size());
            return r;
        }
    }
    r.first = 0;
    r.last = recs.size() - 1;
    r.finalLeq = recs.back().sessionLeq;
    r.maxLevel = m_log.overallMax;
    for (const LogRecord& rec : recs)
        r.maxPeak = std::max(r.maxPeak, double(rec.lcPeak));
    r.duration = recs.back().elapsed;
    return r;
}

double CReportBase::SensitivityDifference() const {
    // Positive when the sensitivity fell: 50 at the start and 25 at the end give about 6.02.
    return 20.0 * leqmath::GuardedLog10(m_log.header.micSensitivityStart / m_log.header.micSensitivityEnd);
}

std::string CReportBase::CommentText() const {
    std::string s;
    const std::string& c = m_view.comment;
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (c[i] == '\r') {
            s.append("\r\n");
            // Skips the LF of a CR LF pair, which would otherwise give a second break.
            if (i + 1 < c.size() && c[i + 1] == '\n')
                ++i;
        } else if (c[i] == '\n') {
            s.append("\r\n");
        } else {
            s.push_back(c[i]);
        }
    }
    return s;
}

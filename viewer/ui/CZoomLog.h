#pragma once
// "Zoom": the log graph's span by value, a start time and a stop time or a
// duration in minutes, with jumps of one duration through the log. The rules
// live in viewer::ZoomLogModel; this form shows them.

#include "viewer/ZoomLogModel.h"

#include <QDialog>

#include <cstdint>
#include <optional>

class GIntSpinButton;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QRadioButton;

class CZoomLog : public QDialog {
    Q_OBJECT
public:
    explicit CZoomLog(QWidget* parent = nullptr);
    ~CZoomLog() override;

    // Runs the form modally; on OK (QDialog::Accepted) from and to hold the chosen span.
    int EditZoom(std::uint32_t logStart, std::uint32_t logEnd, std::uint32_t& from, std::uint32_t& to,
                 IZoomLogCallback* target);
    // EditZoom's opening without the modal loop (tests and EditZoom).
    void Open(std::uint32_t logStart, std::uint32_t logEnd, std::uint32_t from, std::uint32_t to,
              IZoomLogCallback* target);

    const viewer::ZoomLogModel& Model() const { return *m_model; }
    QDateTimeEdit* StartPicker() const { return m_start; }
    QDateTimeEdit* StopPicker() const { return m_stop; }
    GIntSpinButton* DurationField() const { return m_duration; }
    QRadioButton* StopMode() const { return m_stopMode; }
    QRadioButton* DurationMode() const { return m_durationMode; }
    QPushButton* JumpButton(viewer::ZoomLogModel::Jump j) const { return m_jump[int(j)]; }
    QPushButton* ApplyButton() const { return m_apply; }
    QPushButton* OkButton() const { return m_ok; }
    QLabel* JumpLabel() const { return m_jumpLabel; }

    void accept() override;

private:
    void Show();
    void ShowMode();
    void OnJump(viewer::ZoomLogModel::Jump j);

    std::optional<viewer::ZoomLogModel> m_model;
    IZoomLogCallback* m_target = nullptr;
    bool m_showing = false;
    QDateTimeEdit* m_start = nullptr;
    QDateTimeEdit* m_stop = nullptr;
    GIntSpinButton* m_duration = nullptr;
    QRadioButton* m_stopMode = nullptr;
    QRadioButton* m_durationMode = nullptr;
    QLabel* m_jumpLabel = nullptr;
    QPushButton* m_jump[4] = {};
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
};

#pragma once
// "kalvora --demo": the device simulator as a child on a free loopback port,
// and a settings folder of the session's own so the user's settings stay as
// they are. The child is stopped when the session ends, and ends by itself
// when this process dies without stopping it.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class CDemoSession {
public:
    CDemoSession() = default;
    ~CDemoSession();
    CDemoSession(const CDemoSession&) = delete;
    CDemoSession& operator=(const CDemoSession&) = delete;

    // Points KALVORA_SETTINGS_DIR at a fresh folder until the session ends; call
    // before any settings are read.
    bool UseOwnSettings();
    QString SettingsFolder() const { return m_settings ? m_settings->path() : QString(); }
    // Starts the simulator and waits until it listens; false with a reason otherwise.
    bool StartSimulator(const QString& program, QString& error);
    void Stop();

    int Port() const { return m_port; }
    qint64 SimulatorPid() const { return m_sim ? m_sim->processId() : 0; }
    static QString AddressText() { return QStringLiteral("127.0.0.1"); }
    static QString SimulatorPath();

private:
    std::unique_ptr<QTemporaryDir> m_settings;
    QByteArray m_previousSettings;
    bool m_hadPreviousSettings = false;
    std::unique_ptr<QProcess> m_sim;
    int m_port = 0;
};

/*
 * Runs the device simulator as a child process and points this process's KALVORA_SETTINGS_DIR at a
 * temporary folder. StartSimulator makes up to three attempts and keeps a child once its output
 * says that it is listening; until then the session has no process and its port is 0. The
 * destructor stops the child first and then puts the variable back as it was found.
 */
#include "app/ui/CDemoSession.h"

#include "base/NetworkStartup.h"
#include "base/ProcessPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdlib>

CDemoSession::~CDemoSession() {
    Stop();
    if (m_settings) {
        if (m_hadPreviousSettings)
            ::setenv("KALVORA_SETTINGS_DIR", m_previousSettings.constData(), 1);
        else
            ::unsetenv("KALVORA_SETTINGS_DIR");
    }
}

bool CDemoSession::UseOwnSettings() {
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/kalvora-demo-XXXXXX");
    if (!folder->isValid())
        return false;
    // The old value is saved on the first call alone. A second call would otherwise take the first
    // temporary folder for the user's own setting, and the destructor would restore that.
    if (!m_settings) {
        const char* previous = std::getenv("KALVORA_SETTINGS_DIR");
        m_hadPreviousSettings = previous != nullptr;
        m_previousSettings = previous ? QByteArray(previous) : QByteArray();
    }
    m_settings = std::move(folder);
    return ::setenv("KALVORA_SETTINGS_DIR", m_settings->path().toLocal8Bit().constData(), 1) == 0;
}

QString CDemoSession::SimulatorPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/kalvora-devsim");
}

bool CDemoSession::StartSimulator(const QString& program, QString& error) {
    Stop();
    // The port may be taken between the look-up and the start; try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = FreeLoopbackUdpPort();
        if (!port) {
            error = "No free port on the loopback address.";
            return false;
        }
        auto sim = std::make_unique<QProcess>();
        sim->setProcessChannelMode(QProcess::MergedChannels);
        // The simulator ends with us even when we are killed without a word.
        const int parent = platform::CurrentProcessId();
        // The modifier runs in the child between fork and exec, so the parent's id is taken
        // beforehand and captured by value.
        sim->setChildProcessModifier([parent] { platform::EndWithParent(parent); });
        sim->start(program, {"--address", AddressText(), "--port", QString::number(port), "--scenario", "club",
                             "--name", "Demo stage", "--location", "Main hall"});
        if (!sim->waitForStarted(3000)) {
            error = QStringLiteral("The device simulator could not be started:\n%1\n\n%2")
                        .arg(program, sim->errorString());
            return false;
        }
        QByteArray output;
        QElapsedTimer t;
        t.start();
        // The words may arrive split over two reads, so the search covers all output so far. The
        // wait ends after 5 s, or sooner if the child exits.
        while (t.elapsed() < 5000 && sim->state() == QProcess::Running && !output.contains("listening on")) {
            sim->waitForReadyRead(100);
            output += sim->readAll();
        }
        if (output.contains("listening on")) {
            m_sim = std::move(sim);
            m_port = port;
            return true;
        }
        sim->kill();
        sim->waitForFinished(2000);
        error = QStringLiteral("The device simulator did not start listening:\n%1")
                    .arg(QString::fromLocal8Bit(output).trimmed());
    }
    return false;
}

void CDemoSession::Stop() {
    if (!m_sim)
        return;
    // Asks first and kills after 2 s, so a stubborn child can hold the caller for about 4 s.
    if (m_sim->state() != QProcess::NotRunning) {
        m_sim->terminate();
        if (!m_sim->waitForFinished(2000)) {
            m_sim->kill();
            m_sim->waitForFinished(2000);
        }
    }
    m_sim.reset();
    m_port = 0;
}

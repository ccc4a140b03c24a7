// kalvora: the desktop program.
//   kalvora [FILE.leq] [--demo] [--timing] [--grab FILE.png | --grab-spl PREFIX] [--grab-after SECONDS]

#include "app/ui/CLRApp.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/CMainView.h"
#include "app/ui/CQuitSignals.h"
#include "app/ui/CViewForms.h"
#include "measure/ui/CZoomedWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    const CLRApp::CommandLine commandLine = CLRApp::ParseCommandLine(app.arguments().mid(1));

    if (!commandLine.error.isEmpty()) {
        std::fprintf(stderr, "kalvora: %s\n", qPrintable(commandLine.error));
        return 2;
    }

    CMainViewCore::Options options;
    options.pollOnWorker = true;
    CLRApp program;
    CQuitSignals quitSignals;
    QObject::connect(&quitSignals, &CQuitSignals::quitRequested, [&program] { program.QuitFromOutside(); });
    program.SetFormsFactory([](QWidget* frame) {
        return std::make_unique<CViewForms>(frame, &static_cast<CMainFrame*>(frame)->View().Core());
    });
    if (!program.InitInstance(commandLine, options))
        return 1;
    CMainFrame& frame = *program.MainFrame();

    if (commandLine.timing) {
        auto* once = new QObject(&frame);
        QObject::connect(&frame.View(), &CMainView::readingShown, once, [once, &sinceStart] {
            std::fprintf(stderr, "kalvora: first reading shown %lld ms after start\n",
                         static_cast<long long>(sinceStart.elapsed()));
            delete once;
        });
    }
    if (!commandLine.grab.isEmpty()) {
        QTimer::singleShot(static_cast<int>(commandLine.grabSeconds * 1000), &frame, [&frame, &commandLine] {
            frame.grab().save(commandLine.grab);
            frame.View().Core().Post(WM_STOP_READING);
            QTimer::singleShot(0, qApp, &QApplication::quit);
        });
    }
    if (!commandLine.grabSpl.isEmpty()) {
        // The SPL window as a user sees it, in each colour scheme at a small and a large size.
        frame.View().Core().HandleCommand(ViewCommand::SplWindow);
        QTimer::singleShot(static_cast<int>(commandLine.grabSeconds * 1000), &frame, [&frame, &commandLine] {
            CZoomedWindow& spl = frame.View().SplWindow();
            for (const QSize size : {QSize(800, 450), QSize(1920, 1080)}) {
                spl.Window()->resize(size);
                for (std::uint32_t scheme = 0; scheme < 3; ++scheme) {
                    spl.SetColourChoice(scheme);
                    QCoreApplication::processEvents();
                    spl.Window()->grab().save(
                        QStringLiteral("%1-%2x%3-%4.png").arg(commandLine.grabSpl).arg(size.width()).arg(size.height()).arg(scheme));
                }
            }
            frame.View().Core().Post(WM_STOP_READING);
            QTimer::singleShot(0, qApp, &QApplication::quit);
        });
    }
    return app.exec();
}

// kalvora: the desktop program.
//   kalvora [FILE.leq] [--demo] [--timing] [--grab FILE.png | --grab-spl PREFIX] [--grab-after SECONDS] [--help] [--version]

#include "app/ui/CLRApp.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/CMainView.h"
#include "app/ui/CQuitSignals.h"
#include "app/ui/CViewForms.h"
#include "measure/ui/CZoomedWindow.h"
#include "res/ui/AppIcon.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "Usage: kalvora [OPTIONS] [FILE.leq]\n"
    "The Kalvora sound level meter and logger: reads live levels from a Tarnvik Model 40\n"
    "over SNMP v1, shows meters and graphs, records .leq logs and writes reports.\n"
    "\n"
    "  FILE.leq                open this log for viewing\n"
    "  --demo                  start the device simulator (kalvora-devsim, beside this\n"
    "                          program) on a free loopback port and read from it; the\n"
    "                          demo keeps its settings in a folder of its own\n"
    "  --device ADDRESS[:PORT]\n"
    "                          read this device for this run only (nothing is stored)\n"
    "  --start-log FILE        start a log into FILE at once, without the start form\n"
    "  --timing                print the time from start-up to the first reading shown\n"
    "  --grab FILE.png         save a picture of the window, then quit\n"
    "  --grab-spl PREFIX       save pictures of the SPL window in each colour scheme at\n"
    "                          two sizes (PREFIX-WIDTHxHEIGHT-SCHEME.png), then quit\n"
    "  --grab-after SECONDS    when to take the pictures (default 5)\n"
    "  --help                  show this text\n"
    "  --version               print the version\n"
    "\n"
    "Qt's own options (-platform, -style, ...) are accepted as well.\n"
    "Settings live in ~/.config/Velmark/Kalvora.ini; KALVORA_SETTINGS_DIR names another\n"
    "folder for them.\n";

}  // namespace

// Exit status: 0 after the help or version text, 2 for a command line that cannot be parsed, 1
// when the log cannot be made or the start fails, otherwise what the event loop returns.
int main(int argc, char** argv) {
    // Answered before the application object exists, so no display is needed.
    for (int i = 1; i < argc; ++i) {
        // The scan stops at the first match and checks nothing else, so "--colour --help" prints
        // the usage and ends with 0 instead of reporting the unknown option.
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("kalvora %s\n", KALVORA_VERSION);
            return 0;
        }
    }
    // Started ahead of QApplication so that --timing includes Qt's own start-up.
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    QApplication::setWindowIcon(res::AppIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("kalvora"));  // the installed desktop entry
    // Taken from the application object, not from argv, because QApplication has by now removed
    // the options it handles itself, such as -platform. mid(1) drops the program name.
    const CLRApp::CommandLine commandLine = CLRApp::ParseCommandLine(app.arguments().mid(1));

    if (!commandLine.error.isEmpty()) {
        std::fprintf(stderr, "kalvora: %s\n", qPrintable(commandLine.error));
        return 2;
    }
    // Checked before InitInstance, so an unattended start with a bad log path ends with one line
    // on stderr.
    if (const QString problem = CLRApp::StartLogProblem(commandLine); !problem.isEmpty()) {
        std::fprintf(stderr, "kalvora: %s\n", qPrintable(problem));
        return 1;
    }

    CMainViewCore::Options options;
    options.pollOnWorker = true;
    // Declared after app and before quitSignals: the signal object is destroyed first, while the
    // program its handler refers to still exists, and the program goes before the QApplication.
    CLRApp program;
    CQuitSignals quitSignals;
    QObject::connect(&quitSignals, &CQuitSignals::quitRequested, [&program] { program.QuitFromOutside(); });
    // The cast is unchecked, so the widget passed in must be the CMainFrame. The forms get the
    // address of its view's core, which calibration depends on.
    program.SetFormsFactory([](QWidget* frame) {
        return std::make_unique<CViewForms>(frame, &static_cast<CMainFrame*>(frame)->View().Core());
    });
    if (!program.InitInstance(commandLine, options))
        return 1;
    CMainFrame& frame = *program.MainFrame();

    if (commandLine.timing) {
        // This object is the connection's context: deleting it disconnects the handler, so just
        // the first reading is printed. The frame owns it in case no reading arrives. The delete
        // stays last because the handler belongs to that connection.
        auto* once = new QObject(&frame);
        QObject::connect(&frame.View(), &CMainView::readingShown, once, [once, &sinceStart] {
            std::fprintf(stderr, "kalvora: first reading shown %lld ms after start\n",
                         static_cast<long long>(sinceStart.elapsed()));
            delete once;
        });
    }
    if (!commandLine.grab.isEmpty()) {
        // Seconds become milliseconds, so the default of 5 gives 5000. With the frame as context
        // the timer cannot fire once the frame is gone.
        QTimer::singleShot(static_cast<int>(commandLine.grabSeconds * 1000), &frame, [&frame, &commandLine, &program] {
            frame.grab().save(commandLine.grab);
            // Ends as a shutdown does: a running log is finished, no question asked.
            program.QuitFromOutside();
        });
    }
    // The window is opened now and not in the timer, so it has the whole delay to fill with
    // readings.
    if (!commandLine.grabSpl.isEmpty()) {
        // The SPL window as a user sees it, in each colour scheme at a small and a large size.
        frame.View().Core().HandleCommand(ViewCommand::SplWindow);
        QTimer::singleShot(static_cast<int>(commandLine.grabSeconds * 1000), &frame, [&frame, &commandLine, &program] {
            CZoomedWindow& spl = frame.View().SplWindow();
            // Two sizes by three schemes give six files, from PREFIX-800x450-0.png to
            // PREFIX-1920x1080-2.png.
            for (const QSize size : {QSize(800, 450), QSize(1920, 1080)}) {
                spl.Window()->resize(size);
                for (std::uint32_t scheme = 0; scheme < 3; ++scheme) {
                    spl.SetColourChoice(scheme);
                    // Lets the pending resize and repaint events run before the picture is taken,
                    // as the event loop does not turn again inside this handler.
                    QCoreApplication::processEvents();
                    spl.Window()->grab().save(
                        QStringLiteral("%1-%2x%3-%4.png").arg(commandLine.grabSpl).arg(size.width()).arg(size.height()).arg(scheme));
                }
            }
            program.QuitFromOutside();
        });
    }
    return app.exec();
}

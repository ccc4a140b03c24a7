// kalvora: the desktop program.
//   kalvora [FILE.leq] [--demo] [--timing] [--grab FILE.png [--grab-after SECONDS]]

#include "app/ui/CLRApp.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/CMainView.h"
#include "app/ui/CViewForms.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    const CLRApp::CommandLine commandLine = CLRApp::ParseCommandLine(app.arguments().mid(1));

    CMainViewCore::Options options;
    options.pollOnWorker = true;
    CLRApp program;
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
    return app.exec();
}

#pragma once
// A main frame for widget tests: its own settings folder (from the test main),
// the core's messages recorded and answered, forms answered from queues.

#include "app/CMainViewCore.h"
#include "app/ui/CLRDoc.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/CMainView.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace shelltest {

struct ScriptedForms : IViewForms {
    std::deque<StartFormData> startForms;
    std::deque<std::string> viewPaths;
    int deviceShown = 0;
    bool RunStartForm(StartFormData& f) override {
        if (startForms.empty())
            return false;
        f = startForms.front();
        startForms.pop_front();
        return true;
    }
    bool RunDeviceSettings(DeviceFormValues&) override {
        ++deviceShown;
        return false;
    }
    bool AskLogFileToView(std::string& path) override {
        if (viewPaths.empty())
            return false;
        path = viewPaths.front();
        viewPaths.pop_front();
        return true;
    }
};

inline CMainViewCore::Options QuietOptions() {
    CMainViewCore::Options o;
    o.loadSettings = false;
    o.saveSettings = false;
    o.notificationRetryMs = 10;
    return o;
}

// Runs the Qt loop until `done` holds or `ms` have passed.
inline bool SpinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A finished log with `records` ten-second records.
std::string WriteLog(const std::string& path, int records);

class Shell {
public:
    explicit Shell(CMainViewCore::Options options = QuietOptions()) {
        TestApp();
        frame = std::make_unique<CMainFrame>(doc, std::move(options), &forms);
    }
    ~Shell() { frame.reset(); }
    CMainViewCore& core() { return frame->View().Core(); }
    CMainView& view() { return frame->View(); }

    testsupport::RecordingPrompt prompt;
    testsupport::ScopedPrompt scope{prompt};
    ScriptedForms forms;
    CLRDoc doc;
    std::unique_ptr<CMainFrame> frame;
};

}  // namespace shelltest

#include "tests/support/QtTestEnv.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace {

int g_argc = 1;
char g_name[] = "kalvora-ui-tests";
char* g_argv[] = {g_name, nullptr};
QApplication* g_app = nullptr;

// The application must go before Qt's own statics at exit, or their
// destructors meet a half-torn-down GUI library.
class AppEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        delete g_app;
        g_app = nullptr;
    }
};

[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// A case that asks the application to quit outside its loop (as the quit
// signals do) leaves Qt refusing every later modal loop of the process; one
// pass of the application's own loop takes the request back, and also ends
// what the case left for the loop to do.
class ForgetQuit : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (!g_app)
            return;
        QTimer::singleShot(0, g_app, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
};

[[maybe_unused]] const bool g_forgetQuit = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetQuit);
    return true;
}();

}  // namespace

QApplication& TestApp() {
    if (!g_app) g_app = new QApplication(g_argc, g_argv);
    return *g_app;
}

QImage Render(QWidget& widget, QSize size) {
    widget.resize(size);
    widget.show();
    QCoreApplication::processEvents();
    return widget.grab().toImage();
}

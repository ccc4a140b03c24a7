#include "tests/support/QtTestEnv.h"

#include <gtest/gtest.h>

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

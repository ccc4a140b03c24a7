// Shows the meter toolbar and the level meter fed with moving levels.
//   kalvora-widgets-preview [--grab DIR] [--scheduled] [--overload]
// With --grab it saves window, toolbar and meter images after a few seconds
// of simulated readings and quits.

#include "base/SettingsRecord.h"
#include "display/ui/CMeterToolbar.h"
#include "display/ui/CVUDlg.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

// The largest unit that is not zero leads and the ones below it are padded: 90061 s gives
// "1d01h01m01s" and 61 s gives "01m01s".
std::string Elapsed(unsigned s) {
    char text[32];
    const unsigned d = s / 86400, h = s / 3600 % 24, m = s / 60 % 60, sec = s % 60;
    if (d) std::snprintf(text, sizeof text, "%ud%02uh%02um%02us", d, h, m, sec);
    else if (h) std::snprintf(text, sizeof text, "%02uh%02um%02us", h, m, sec);
    else if (m) std::snprintf(text, sizeof text, "%02um%02us", m, sec);
    else std::snprintf(text, sizeof text, "%02us", sec);
    return text;
}

// Followers like the live statistics keep: a fast-falling bar, a slow hold and
// the running maxima.
struct Demo {
    // The fixed seed gives the same sequence of levels on each run.
    std::mt19937 rng{7};
    double t = 0, bar = 0, hold = 0, peak = 0, maxHold = 0, maxBar = 0, energy = 0;
    int n = 0;
    bool overload = false;

    double Level() {
        std::normal_distribution<double> noise(0.0, 2.0);
        // Two sine waves around 94 dB, which alone stay between 80 and 108; the noise can push a
        // level beyond that.
        return 94.0 + 9.0 * std::sin(t * 0.7) + 5.0 * std::sin(t * 2.3) + noise(rng);
    }
    void Step(double dt, CVUDlg& meter) {
        t += dt;
        const double l = Level();
        // Rises at once but falls by at most 36 dB a second, which is 9 dB in a step of 0.25 s.
        // The hold and peak below fall by about 2.2 dB in such a step.
        bar = std::max(l, bar - 36.0 * dt);
        hold = std::max(l, hold - 8.6667 * dt);
        peak = std::max(l + 9.0, peak - 8.6667 * dt);
        maxHold = std::max(maxHold, hold);
        maxBar = std::max(maxBar, l);
        // Levels are averaged as energy, not as dB: 90 and 100 dB average to about 97.4, not 95. n
        // is raised before the division, so it is at least one.
        energy += std::pow(10.0, l / 10.0);
        ++n;
        const double leq = 10.0 * std::log10(energy / n);
        meter.SetReadouts(maxHold, maxBar, l, leq, true, 0);
        // The order CVUDlg expects: bar at 0, hold line at 2, maximum pointer at 6 and the level
        // for a double click at 8.
        const double bars[10] = {bar, 0, hold, 0, peak, 0, maxHold, 0, peak, 0};
        meter.SetBars(bars, overload, false);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // A demo must not move the user's remembered scale.
    QTemporaryDir settingsDir;
    // Has to happen before the meter is built, because its constructor loads the scale. A
    // directory already set by the caller is kept. settingsDir is declared ahead of the window and
    // so outlives it, as the meter saves its scale on destruction.
    if (!std::getenv("KALVORA_SETTINGS_DIR")) setenv("KALVORA_SETTINGS_DIR", settingsDir.path().toUtf8().constData(), 1);
    QApplication app(argc, argv);
    QString grabDir;
    bool scheduled = false, overload = false;
    for (int i = 1; i < argc; ++i) {
        // A final --grab without a directory is ignored and the preview runs as usual.
        if (!std::strcmp(argv[i], "--grab") && i + 1 < argc) grabDir = argv[++i];
        else if (!std::strcmp(argv[i], "--scheduled")) scheduled = true;
        else if (!std::strcmp(argv[i], "--overload")) overload = true;
    }

    QMainWindow window;
    window.setWindowTitle("Kalvora widgets preview");
    auto* toolbar = new CMeterToolbar;
    auto* bar = new QToolBar("Meter Toolbar");
    bar->addWidget(toolbar);
    window.addToolBar(bar);
    auto* vu = new CVUBar(&window);
    window.addDockWidget(Qt::RightDockWidgetArea, vu);
    auto* centre = new QLabel("Log graph");
    centre->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(centre);
    window.resize(640, 440);

    SettingsRecord settings;
    std::strcpy(settings.channelTitle[0], "C:\\Mics\\KM-12.s.mic");
    settings.micClass[0] = 1;
    settings.micSensitivity[0] = 0.0473;
    vu->Meter().SetSettingsSource([&settings] { return &settings; });
    vu->Meter().SetWarningLevels(99.0, 96.0);
    vu->Meter().SetReadouts(0, 0, 0, 0, true, 0);

    Demo demo;
    demo.overload = overload;
    unsigned ticks = 0;
    QObject::connect(toolbar, &CMeterToolbar::startRequested, [&] { toolbar->SetLogging(true); });
    QObject::connect(toolbar, &CMeterToolbar::stopRequested, [&] { toolbar->SetLogging(false); });
    QObject::connect(toolbar, &CMeterToolbar::resetRequested, [&] {
        // Also puts the random generator back to its seed, so the levels start over with the same
        // sequence.
        demo = Demo{};
        ticks = 0;
        vu->Meter().Reset(true);
    });
    QObject::connect(toolbar, &CMeterToolbar::weightingChosen,
                     [&](std::uint32_t w) { vu->Meter().SetReadouts(0, 0, 0, 0, true, w); });

    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        // Each tick stands for a quarter of a second whatever the timer's real interval, so four
        // ticks make one second of elapsed time: tick 10 shows "02s".
        demo.Step(0.25, vu->Meter());
        toolbar->SetElapsedText(Elapsed(ticks / 4));
        // Alternates between 0 and 1 with each simulated second.
        if (scheduled) toolbar->ShowScheduledStart(static_cast<int>(ticks / 4 % 2));
    });
    timer.start(grabDir.isEmpty() ? 250 : 2);  // grabbing: simulated time runs fast

    if (!grabDir.isEmpty()) {
        // Grab once the bar has been up in the top 12 dB, so the shots show every zone.
        auto* check = new QTimer(&window);
        QObject::connect(check, &QTimer::timeout, [&, check] {
            // At least 200 ticks, or 50 simulated seconds, must pass. After that it waits for the
            // bar to reach 110 dB, but gives up at 2000 ticks and grabs whatever is shown.
            if (ticks < 200 || (demo.bar < 110.0 && ticks < 2000)) return;
            check->stop();
            // Stopped before the first image, so that all three show the same readings.
            timer.stop();
            QDir().mkpath(grabDir);
            // With both options given, the overload name wins.
            const QString suffix = overload ? "-overload" : scheduled ? "-scheduled" : "";
            window.grab().save(grabDir + "/preview-window" + suffix + ".png");
            toolbar->grab().save(grabDir + "/preview-toolbar" + suffix + ".png");
            vu->Meter().grab().save(grabDir + "/preview-meter" + suffix + ".png");
            app.quit();
        });
        check->start(1);
    }
    window.show();
    return app.exec();
}

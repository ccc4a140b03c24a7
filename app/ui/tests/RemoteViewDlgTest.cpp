// "Setup > Remote View…": the dialog's QR code decodes, with a real reader
// (zbarimg), to the address it carries; the frame serves the stored settings
// on its session from the start and the status bar shows the address.

#include "app/ui/CRemoteViewDlg.h"
#include "app/ui/tests/ShellTestSupport.h"
#include "remote/LiveServer.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Returns the text zbarimg reads from the picture; --raw drops the "QR-Code:" prefix, so it can be
// compared with the address directly. If the command cannot be started, the returned sentence
// makes the comparison fail with its reason.
std::string Decode(const std::string& png) {
    std::string out;
    // The path is ours (the test's folder); zbarimg prints "QR-Code:TEXT".
    FILE* p = ::popen(("/usr/bin/zbarimg --quiet --raw '" + png + "'").c_str(), "r");
    if (!p)
        return "zbarimg cannot be run";
    // A line longer than the buffer arrives in several pieces, which the loop joins again.
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    ::pclose(p);
    // zbarimg ends its output with a line break that is not part of the code's content.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

TEST(RemoteViewDlgTest, QrCodeDecodesToTheAddress) {
    TestApp();
    testsupport::TempDir dir;
    struct Case {
        const char* address;
        // The loopback address is expected without a token in its URL, the other address with one.
        bool withToken;
    } cases[] = {{"127.0.0.1", false}, {"192.0.2.10", true}};  // the second is only shown, never served
    for (const Case& c : cases) {
        RemoteViewSettings s;
        s.enabled = true;
        s.address = c.address;
        s.port = 8123;
        CRemoteViewDlg dlg(s, {});
        const QString url = dlg.OpeningUrl();
        const std::string base = std::string("http://") + c.address + ":8123/";
        ASSERT_EQ(url.left(static_cast<int>(base.size())).toStdString(), base);
        EXPECT_EQ(url.contains("?token="), c.withToken) << url.toStdString();
        if (c.withToken) {
            EXPECT_EQ(url.size(), static_cast<int>(base.size() + 7 + 32)) << "128 bits as hex";
        }
        const QImage qr = dlg.QrImage();
        ASSERT_FALSE(qr.isNull());
        // The address is part of the name, so the second case does not overwrite the first
        // picture.
        const std::string png = dir.file(std::string("qr-") + c.address + ".png");
        ASSERT_TRUE(qr.save(QString::fromStdString(png)));
        EXPECT_EQ(Decode(png), url.toStdString()) << c.address;
        if (c.withToken) {  // the dialog as a person sees it, beside the live view's screenshots
            const QString shots = QString::fromStdString(testsupport::BinDir()) + "/../screenshots";
            QDir().mkpath(shots);
            // The dialog is never shown here, so it is given its layout size before it is drawn.
            // The save is not checked: the picture is for looking at and does not decide the test.
            dlg.adjustSize();
            dlg.grab().save(shots + "/remote-view-dialog.png");
        }
    }
}

TEST(RemoteViewDlgTest, ListenAddressesBeginWithLoopback) {
    TestApp();
    QStringList list = ListenAddresses();
    ASSERT_FALSE(list.isEmpty());
    EXPECT_EQ(list.front(), "127.0.0.1");
    // removeDuplicates() returns how many entries it took out, so 0 means each address is listed
    // once. It works on the list itself, which is why `list` is not const.
    EXPECT_EQ(list.removeDuplicates(), 0);
}

}  // namespace

namespace {

// Returns the raw answer, headers and body together, or "no connection" when nothing accepts on
// the port. The last check of the test below uses that text as its sign that the server is off.
std::string Get(int port, const std::string& path) {
    const int fd = testsupport::ConnectToLoopback(port);
    if (fd < 0)
        return "no connection";
    const std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    (void)!::write(fd, req.data(), req.size());
    std::string out;
    char buf[4096];
    // "Connection: close" in the request makes the server hang up after its answer, so reading
    // until 0 collects all of it; an error ends the loop as well.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

TEST(RemoteViewFrame, ServesTheStoredSettingsAndShowsTheAddress) {
    testsupport::ScopedSettingsDir settings;
    RemoteViewSettings r;
    r.enabled = true;
    r.port = static_cast<std::uint16_t>(testsupport::FreeTcpPort());
    r.loggerName = "Desk";
    // The frame starts serving while it is built, so the settings have to be on disk before the
    // shell.
    ASSERT_TRUE(r.Save());
    {
        // This shell lives in an inner block so that its server is gone before the second half
        // asks the same port again.
        shelltest::Shell s;
        const auto* pane = s.frame->findChild<QLabel*>("remoteViewPane");
        ASSERT_NE(pane, nullptr);
        const std::string url = "http://127.0.0.1:" + std::to_string(r.port) + "/";
        EXPECT_EQ(pane->text().toStdString(), "Remote View: " + url);
        // Get() blocks the test thread, so the page has to be served without the Qt event loop
        // running.
        EXPECT_NE(Get(r.port, "/").find("Kalvora live view"), std::string::npos);
        const std::string live = Get(r.port, "/api/live");
        EXPECT_NE(live.find("\"logger\":\"Desk\""), std::string::npos) << live.substr(0, 400);
        QAction* item = s.frame->Action(32951);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text().toStdString(), "&Remote View\u2026");
    }
    // Same port, now switched off: a new shell must neither show an address nor listen.
    r.enabled = false;
    ASSERT_TRUE(r.Save());
    shelltest::Shell off;
    EXPECT_TRUE(off.frame->findChild<QLabel*>("remoteViewPane")->text().isEmpty());
    EXPECT_EQ(Get(r.port, "/"), "no connection");
}

}  // namespace

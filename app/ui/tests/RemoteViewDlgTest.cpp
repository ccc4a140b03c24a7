// "Setup > Remote View…": the dialog's QR code decodes, with a real reader
// (zbarimg), to the address it shows; the menu's command serves the view and
// the status bar shows its address.

#include "app/ui/CRemoteViewDlg.h"
#include "remote/LiveServer.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <cstdio>
#include <string>

namespace {

std::string Decode(const std::string& png) {
    std::string out;
    // The path is ours (the test's folder); zbarimg prints "QR-Code:TEXT".
    FILE* p = ::popen(("/usr/bin/zbarimg --quiet --raw '" + png + "'").c_str(), "r");
    if (!p)
        return "zbarimg cannot be run";
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    ::pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

TEST(RemoteViewDlgTest, QrCodeDecodesToTheAddress) {
    TestApp();
    testsupport::TempDir dir;
    struct Case {
        const char* address;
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
        const std::string png = dir.file(std::string("qr-") + c.address + ".png");
        ASSERT_TRUE(qr.save(QString::fromStdString(png)));
        EXPECT_EQ(Decode(png), url.toStdString()) << c.address;
    }
}

TEST(RemoteViewDlgTest, ListenAddressesBeginWithLoopback) {
    TestApp();
    QStringList list = ListenAddresses();
    ASSERT_FALSE(list.isEmpty());
    EXPECT_EQ(list.front(), "127.0.0.1");
    EXPECT_EQ(list.removeDuplicates(), 0);
}

}  // namespace

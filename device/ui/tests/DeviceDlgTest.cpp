/*
 * Tests the address field alone and the device dialog against either an unused UDP port or a
 * simulated device started as a child process. The fixtures record the messages shown, shorten the
 * look-up time-out and fix the proposed local address, so results do not depend on the host's
 * network. DeviceDlgWithSim adds a simulator with a known serial number, name and location. Most
 * dialog tests go through Open, then act on the widgets as a user would and check the confirmed
 * address and the fields.
 */
#include "device/ui/CIPAddressField.h"
#include "device/ui/CTarnvikDeviceDlg.h"
#include "base/ui/GSpinButtons.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/DevSim.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using testsupport::RecordingPrompt;
using testsupport::ScopedPrompt;

constexpr std::uint32_t kLoopback = 0x7F000001;
// Must match the dialog's own text exactly, since the tests compare whole messages.
const std::string kNotFound =
    "Could not find a Tarnvik Model 40 device on the selected IP Address.\n\nPlease, re-enter a valid IP-address.";

// Types key by key into whichever octet holds the focus, as the keyboard would.
void TypeWhereFocused(QWidget& window, const char* text) {
    // The focus widget is asked for again at each key, because the field moves the focus in the
    // middle of the text.
    for (const char* c = text; *c; ++c)
        QTest::keyClicks(window.focusWidget(), QString(QLatin1Char(*c)));
}

// Replaces one octet the way a user does: select it and type.
void TypeOctet(CIPAddressField& field, int index, const char* text) {
    QLineEdit* e = field.OctetEdit(index);
    e->setFocus();
    // Typing replaces the selection; without it a full octet would take no further digit.
    e->selectAll();
    QTest::keyClicks(e, QString::fromLatin1(text));
}

// Notes whether the wait cursor was up when each message came.
class CursorNotingPrompt : public RecordingPrompt {
public:
    MsgAnswer Show(const std::string& text, MsgIcon icon, MsgButtons buttons) override {
        // The cursor is noted before the message is passed on, so waiting[i] belongs to
        // messages[i].
        const QCursor* c = QApplication::overrideCursor();
        waiting.push_back(c && c->shape() == Qt::WaitCursor);
        return RecordingPrompt::Show(text, icon, buttons);
    }
    std::vector<bool> waiting;
};

class DeviceDlgTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }

    // A dialog that looks up quickly and never proposes a host address off loopback.
    std::unique_ptr<CTarnvikDeviceDlg> MakeDialog(int port, std::uint32_t local = kLoopback) {
        // The link is built here and not taken from Load(), the constructor's default, so only the
        // port differs from the defaults of DeviceLinkSettings.
        DeviceLinkSettings link;
        link.port = port;
        auto dlg = std::make_unique<CTarnvikDeviceDlg>(nullptr, link);
        dlg->SetLookupTiming(300, 1);
        dlg->SetLocalAddressSource([local] { return local; });
        return dlg;
    }

    RecordingPrompt prompt;
    // Declared after prompt, so it is destroyed first and does not outlive the prompt it refers
    // to.
    ScopedPrompt scope{prompt};
};

class DeviceDlgWithSim : public DeviceDlgTest {
protected:
    void SetUp() override {
        DeviceDlgTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // simulator and its port.
        ASSERT_TRUE(testsupport::StartDevSim(sim, port, {"--serial", "4711", "--name", "Hall A", "--location", "Stage"}))
            << sim.output();
    }
    testsupport::ChildProcess sim;
    int port = 0;
};

}  // namespace

TEST(ProposedDeviceAddress, GivenAddressWinsElseTheHostsNetwork) {
    const struct {
        std::uint32_t given, local, shown;
    } cases[] = {
        {0, 0xC0A80117, 0xC0A80100},  // 192.168.1.23 -> 192.168.1.0
        {0, 0, 0},                    // no network
        {0x0A000005, 0xC0A80117, 0x0A000005},
    };
    for (const auto& c : cases) EXPECT_EQ(ProposedDeviceAddress(c.given, c.local), c.shown) << c.given;
}

TEST_F(DeviceDlgTest, AddressFieldTakesOctetsAsTyped) {
    CIPAddressField field;
    field.show();
    int changes = 0;
    QObject::connect(&field, &CIPAddressField::addressChanged, [&] { ++changes; });
    field.OctetEdit(0)->setFocus();
    // The dot after 127 reaches the second octet while it is still empty and is swallowed; the
    // next two dots each move on from a 0.
    TypeWhereFocused(field, "127.0.0.1");
    EXPECT_EQ(field.GetAddress(), kLoopback);
    EXPECT_GT(changes, 0);

    TypeOctet(field, 1, "300");  // above 255 becomes 255; three digits move on
    EXPECT_EQ(field.Octet(1), 255);
    EXPECT_EQ(field.focusWidget(), field.OctetEdit(2));
    // Arriving in the octet selected its text, and Backspace steps back only without a selection,
    // so Home comes first. The Backspace itself is consumed, which leaves 255 whole.
    QTest::keyClick(field.OctetEdit(2), Qt::Key_Home);
    QTest::keyClick(field.OctetEdit(2), Qt::Key_Backspace);  // at the start: back to the previous octet
    EXPECT_EQ(field.focusWidget(), field.OctetEdit(1));
    EXPECT_EQ(field.Octet(1), 255);

    changes = 0;
    field.SetAddress(0xC0A80100);
    EXPECT_EQ(field.GetAddress(), 0xC0A80100u);
    EXPECT_EQ(changes, 0);  // only the user's edits count as changes
    field.OctetEdit(3)->clear();
    EXPECT_EQ(field.GetAddress(), 0xC0A80100u);  // an empty octet is 0
}

TEST_F(DeviceDlgTest, WithoutAddressProposesTheHostNetworkWithOkDisabled) {
    // 127.0.0.23 stands for the host's 192.168.1.23.
    auto dlg = MakeDialog(testsupport::FreeUdpPort(), 0x7F000017);
    dlg->Open(0, 0, 750, false);
    EXPECT_EQ(dlg->AddressField()->GetAddress(), 0x7F000000u);
    EXPECT_FALSE(dlg->OkButton()->isEnabled());
    EXPECT_EQ(dlg->ConfirmedAddress(), 0u);
    EXPECT_EQ(dlg->RateList()->currentText(), QStringLiteral(" 250ms"));  // 750 is not offered
    EXPECT_EQ(dlg->ReadingRate(), 250u);
    EXPECT_EQ(dlg->DescriptionField()->text(), QStringLiteral("?"));
    EXPECT_TRUE(prompt.messages.empty());  // a network address is not looked up at opening

    prompt.messages.clear();
    auto none = MakeDialog(testsupport::FreeUdpPort(), 0);  // no network at all: quietly 0
    none->Open(0, 0, 1000, false);
    EXPECT_EQ(none->AddressField()->GetAddress(), 0u);
    EXPECT_FALSE(none->OkButton()->isEnabled());
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(none->RateList()->currentText(), QStringLiteral(" 1s"));
}

TEST_F(DeviceDlgTest, NoDeviceAtTheAddressLeavesNothingToConfirm) {
    auto dlg = MakeDialog(testsupport::FreeUdpPort());
    dlg->show();
    // Put in place of the fixture's prompt, because this test also needs the cursor state at each
    // message.
    CursorNotingPrompt noting;
    ScopedPrompt noted(noting);
    dlg->Open(kLoopback, 99, 500, false);
    // The client's own complaint comes while the dialog waits on the device;
    // the dialog's box comes after the wait cursor is gone.
    ASSERT_EQ(noting.messages.size(), 2u);
    EXPECT_TRUE(noting.waiting[0]) << noting.messages[0].text;
    EXPECT_EQ(noting.messages[1].text, kNotFound);
    EXPECT_FALSE(noting.waiting[1]);
    // Shows that the pushes and pops balance: the destructor must not pop again after Release.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(dlg->ConfirmedAddress(), 0u);
    EXPECT_FALSE(dlg->OkButton()->isEnabled());
    EXPECT_EQ(dlg->DescriptionField()->text(), QStringLiteral("?"));
    EXPECT_EQ(dlg->SerialField()->text(), QStringLiteral("?"));
    EXPECT_FALSE(dlg->NameField()->isEnabled());
    EXPECT_FALSE(dlg->SubmitButton()->isEnabled());
    // A failed look-up clears the shown serial number but not the stored one, so the 99 passed to
    // Open remains.
    EXPECT_EQ(dlg->Serial(), 99u);

    // The edit runs UpdateOk, which sees last octet 2 and a community. The address is still
    // unconfirmed, so OK would look it up first.
    TypeOctet(*dlg->AddressField(), 3, "2");  // editing makes OK available again
    EXPECT_TRUE(dlg->OkButton()->isEnabled());
}

TEST_F(DeviceDlgWithSim, LookUpShowsTheDeviceAndOkConfirmsIt) {
    auto dlg = MakeDialog(port);
    dlg->show();
    dlg->Open(kLoopback, 0, 2000, false);
    ASSERT_EQ(dlg->ConfirmedAddress(), kLoopback) << sim.output();
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_NE(dlg->DescriptionField()->text(), QStringLiteral("?"));
    EXPECT_EQ(dlg->SerialField()->text(), QStringLiteral("4711"));
    EXPECT_EQ(dlg->Serial(), 4711u);
    EXPECT_EQ(dlg->NameField()->text(), QStringLiteral("Hall A"));
    EXPECT_EQ(dlg->LocationField()->text(), QStringLiteral("Stage"));
    EXPECT_TRUE(dlg->NameField()->isEnabled());
    EXPECT_TRUE(dlg->SubmitButton()->isEnabled());
    EXPECT_TRUE(dlg->OkButton()->isEnabled());
    EXPECT_EQ(dlg->ReadingRate(), 2000u);

    // Changing the index from code also emits the list's signal, and that updates the rate.
    dlg->RateList()->setCurrentIndex(0);
    EXPECT_EQ(dlg->ReadingRate(), 125u);

    // An edit after the look-up: OK looks up again instead of closing.
    TypeOctet(*dlg->AddressField(), 3, "2");
    EXPECT_EQ(dlg->ConfirmedAddress(), 0u);
    EXPECT_EQ(dlg->DescriptionField()->text(), QStringLiteral("?"));
    EXPECT_TRUE(dlg->NameField()->text().isEmpty());
    EXPECT_FALSE(dlg->NameField()->isEnabled());
    // Typing the old address back does not restore the confirmation; a new look-up is needed.
    TypeOctet(*dlg->AddressField(), 3, "1");
    // The first click finds no confirmed address and runs GetInfo, so the dialog stays open. The
    // second finds one and closes it.
    QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->ConfirmedAddress(), kLoopback);
    EXPECT_EQ(dlg->NameField()->text(), QStringLiteral("Hall A"));
    QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

TEST_F(DeviceDlgWithSim, AnotherPortIsAnotherDevice) {
    auto dlg = MakeDialog(port);
    dlg->Open(kLoopback, 0, 250, false);
    ASSERT_EQ(dlg->ConfirmedAddress(), kLoopback);
    // Steps down from 65535, as one more would leave the field's range and not change the port.
    dlg->PortField()->SetValue(port == 65535 ? port - 1 : port + 1);
    EXPECT_EQ(dlg->ConfirmedAddress(), 0u);
    EXPECT_EQ(dlg->SerialField()->text(), QStringLiteral("?"));
    // Returning to the right port counts as another edit, so Get Info has to confirm the address
    // again.
    dlg->PortField()->SetValue(port);
    QTest::mouseClick(dlg->GetInfoButton(), Qt::LeftButton);
    EXPECT_EQ(dlg->ConfirmedAddress(), kLoopback);
    EXPECT_EQ(dlg->AgentPort(), port);
}

TEST_F(DeviceDlgWithSim, SubmitRenamesTheDeviceOutsideSlaveMode) {
    auto dlg = MakeDialog(port);
    dlg->Open(kLoopback, 0, 250, false);
    ASSERT_EQ(dlg->ConfirmedAddress(), kLoopback);
    dlg->NameField()->setText(QStringLiteral("Hall B"));
    dlg->LocationField()->setText(QStringLiteral("Foyer"));
    QTest::mouseClick(dlg->SubmitButton(), Qt::LeftButton);
    // No message means that the session opened and the write was reported as successful.
    EXPECT_TRUE(prompt.messages.empty());

    // A second dialog has to fetch the texts from the simulator, so they cannot be leftovers in
    // the first one's fields.
    auto again = MakeDialog(port);  // what the device now holds
    again->Open(kLoopback, 0, 250, true);
    EXPECT_EQ(again->NameField()->text(), QStringLiteral("Hall B"));
    EXPECT_EQ(again->LocationField()->text(), QStringLiteral("Foyer"));
    // Slave mode: shown, but neither editable nor submittable.
    EXPECT_FALSE(again->NameField()->isEnabled());
    EXPECT_FALSE(again->LocationField()->isEnabled());
    EXPECT_FALSE(again->SubmitButton()->isEnabled());
    // Slave mode locks name and location but does not keep the user from confirming the address.
    EXPECT_TRUE(again->OkButton()->isEnabled());
}

TEST_F(DeviceDlgWithSim, EditDeviceReturnsOneOnOkAndTwoOnCancel) {
    auto dlg = MakeDialog(port);
    std::uint32_t address = kLoopback, serial = 1, rate = 750;
    // EditDevice blocks in its modal loop, so the reaction is queued beforehand and runs once
    // events are processed.
    QTimer::singleShot(0, [&] { dlg->reject(); });
    EXPECT_EQ(dlg->EditDevice(address, serial, rate, false), 2);
    EXPECT_EQ(address, kLoopback);
    EXPECT_EQ(serial, 1u);
    // On Cancel the 750 passed in survives, although the dialog itself had fallen back to 250.
    EXPECT_EQ(rate, 750u);

    // Open has already confirmed the address, so a single click on OK is enough here.
    QTimer::singleShot(0, [&] { QTest::mouseClick(dlg->OkButton(), Qt::LeftButton); });
    EXPECT_EQ(dlg->EditDevice(address, serial, rate, false), 1);
    EXPECT_EQ(address, kLoopback);
    EXPECT_EQ(serial, 4711u);
    // Nobody chose this rate: 750 is not in the list, and on OK the fallback entry is what gets
    // returned.
    EXPECT_EQ(rate, 250u);
}

// Starts its own simulator because it needs a different community from the one in the shared
// fixture.
TEST_F(DeviceDlgTest, TheCommunityFieldIsUsedForTheLookUp) {
    testsupport::ChildProcess sim;
    int port = 0;
    ASSERT_TRUE(testsupport::StartDevSim(sim, port, {"--community", "backstage", "--serial", "812"})) << sim.output();
    auto dlg = MakeDialog(port);  // the default community: no answer
    EXPECT_EQ(dlg->CommunityField()->text(), QStringLiteral("quorden"));
    dlg->show();
    dlg->Open(kLoopback, 0, 250, true);
    EXPECT_EQ(dlg->ConfirmedAddress(), 0u);
    ASSERT_FALSE(prompt.messages.empty());
    EXPECT_EQ(prompt.messages.back().text, kNotFound);
    // Kept to show at the end that neither the successful look-up nor the later edit added a
    // message.
    const std::size_t shown = prompt.messages.size();
    for (const auto& m : prompt.messages)
        EXPECT_EQ(m.text.find("quorden"), std::string::npos) << "the community is not shown: " << m.text;

    QLineEdit* community = dlg->CommunityField();
    community->setFocus();
    community->selectAll();
    // Deleting the selected text counts as a user edit, so UpdateOk runs and finds the community
    // empty.
    QTest::keyClick(community, Qt::Key_Delete);
    EXPECT_FALSE(dlg->OkButton()->isEnabled()) << "no community, nothing to confirm";
    QTest::keyClicks(community, QStringLiteral("back"));
    // The accented letter lies outside the validator's range and is dropped, so "back" and "stage"
    // join up.
    QTest::sendKeyEvent(QTest::Click, community, Qt::Key_Eacute, QStringLiteral("\u00e9"), Qt::NoModifier);
    QTest::keyClicks(community, QStringLiteral("stage"));
    EXPECT_EQ(community->text(), QStringLiteral("backstage")) << "printable ASCII only";
    EXPECT_TRUE(dlg->OkButton()->isEnabled());
    QTest::mouseClick(dlg->GetInfoButton(), Qt::LeftButton);
    EXPECT_EQ(dlg->ConfirmedAddress(), kLoopback) << sim.output();
    EXPECT_EQ(dlg->SerialField()->text(), QStringLiteral("812"));
    EXPECT_EQ(dlg->Community(), "backstage");

    // Another community is another device, as another port is.
    QTest::keyClick(community, Qt::Key_Backspace);
    EXPECT_EQ(dlg->ConfirmedAddress(), 0u);
    EXPECT_EQ(dlg->SerialField()->text(), QStringLiteral("?"));
    // Dropping the last letter clears the identity without starting a look-up, so no error box can
    // follow.
    EXPECT_EQ(prompt.messages.size(), shown) << prompt.messages.back().text;
}

/*
 * Runs the device dialog as a small state machine around m_confirmed, the address whose device has
 * answered, or 0. Open fills the controls and usually starts GetInfo, which opens a session, reads
 * the identity and, on success, sets m_confirmed in ShowIdentity. An edit of address, port or
 * community resets it to 0, and accept closes the dialog only when it is not 0. Submit writes name
 * and location and then reads the identity back. Sessions last for one action, and the wait cursor
 * has to be released before a message box is shown.
 */
#include "device/ui/CTarnvikDeviceDlg.h"

#include "base/Codepage.h"
#include "base/Prompt.h"
#include "device/ui/CIPAddressField.h"
#include "base/ui/GSpinButtons.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kNotFound =
    "Could not find a Tarnvik Model 40 device on the selected IP Address.\n\nPlease, re-enter a valid IP-address.";
constexpr const char* kUpdateFailed = "Failed to update the Tarnvik device!";
constexpr int kMaxIdentityText = 255;
constexpr int kMaxCommunity = 127;  // what the settings keep

// The wait cursor while the dialog talks to the device; dropped before a
// message box so the box is not shown under it.
class WaitCursor {
public:
    // Override cursors form a stack in QApplication, so each push here needs exactly one pop. That
    // is why the class cannot be copied and Release may be called more than once.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { Release(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    void Release() {
        if (m_on)
            QApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    bool m_on = true;
};

// The strnlen bound keeps the read inside the field when the text fills it without a terminating
// zero.
QString DeviceText(const char* field, std::size_t capacity) {
    return QString::fromStdString(Cp1252ToUtf8(std::string(field, strnlen(field, capacity))));
}

std::string ToDeviceText(const QString& text) { return Utf8ToCp1252(text.left(kMaxIdentityText).toStdString()); }

}  // namespace

std::uint32_t ProposedDeviceAddress(std::uint32_t given, std::uint32_t localFirstAddress) {
    return given != 0 ? given : localFirstAddress & 0xFFFFFF00u;
}

// The order matters: Open falls back to index 1, which must stay the 250 ms entry. The texts carry
// a leading space that is part of what the list shows.
const CTarnvikDeviceDlg::RateEntry CTarnvikDeviceDlg::kReadingRates[6] = {
    {" 125ms", 125}, {" 250ms", 250}, {" 500ms", 500}, {" 1s", 1000}, {" 2s", 2000}, {" 5s", 5000},
};

// The local address is held as a function and asked for in Open, not here, so another source can
// be set between construction and opening. The signals are connected last, so filling the controls
// does not trigger the handlers.
CTarnvikDeviceDlg::CTarnvikDeviceDlg(QWidget* parent, DeviceLinkSettings link)
    : QDialog(parent), m_device(std::move(link)), m_localAddress([] { return NetworkStartup::Facts().firstAddress; }) {
    setWindowTitle(QStringLiteral("Tarnvik Device"));

    auto* settings = new QGroupBox(QStringLiteral("Settings"), this);
    auto* settingsForm = new QFormLayout(settings);
    m_rate = new QComboBox(settings);
    for (const RateEntry& e : kReadingRates)
        m_rate->addItem(QString::fromLatin1(e.text), static_cast<unsigned>(e.ms));
    settingsForm->addRow(QStringLiteral("Reading Rate"), m_rate);

    auto* network = new QGroupBox(QStringLiteral("Network"), this);
    auto* networkGrid = new QGridLayout(network);
    m_address = new CIPAddressField(network);
    m_port = new GIntSpinButton(network);
    m_port->SetRange(1, 65535);
    m_port->SetValue(m_device.Link().port);
    m_getInfo = new QPushButton(QStringLiteral("&Get Info"), network);
    // Without this the button would become the default one while focused, and Enter would press it
    // instead of OK.
    m_getInfo->setAutoDefault(false);
    auto* addressLabel = new QLabel(QStringLiteral("IP Address"), network);
    addressLabel->setBuddy(m_address);
    auto* portLabel = new QLabel(QStringLiteral("Port"), network);
    portLabel->setBuddy(m_port);
    // Printable ASCII only, as the device and the settings file take it unchanged.
    m_community = new QLineEdit(network);
    m_community->setMaxLength(kMaxCommunity);
    // The range from space to tilde is 0x20 to 0x7E. The validator filters typing; text set by
    // code does not pass through it.
    m_community->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[ -~]*")), m_community));
    m_community->setText(QString::fromStdString(m_device.Link().community).left(kMaxCommunity));
    auto* communityLabel = new QLabel(QStringLiteral("Community"), network);
    communityLabel->setBuddy(m_community);
    networkGrid->addWidget(addressLabel, 0, 0);
    networkGrid->addWidget(m_address, 0, 1);
    networkGrid->addWidget(portLabel, 0, 2);
    networkGrid->addWidget(m_port, 0, 3);
    networkGrid->addWidget(m_getInfo, 0, 4);
    networkGrid->addWidget(communityLabel, 1, 0);
    networkGrid->addWidget(m_community, 1, 1, 1, 3);

    auto* info = new QGroupBox(QStringLiteral("Information"), this);
    auto* infoForm = new QFormLayout(info);
    m_description = new QLineEdit(info);
    m_description->setReadOnly(true);
    m_serialText = new QLineEdit(info);
    m_serialText->setReadOnly(true);
    infoForm->addRow(QStringLiteral("Description"), m_description);
    infoForm->addRow(QStringLiteral("Serial no"), m_serialText);

    auto* identity = new QGroupBox(QStringLiteral("Device Identity"), this);
    auto* identityGrid = new QGridLayout(identity);
    m_name = new QLineEdit(identity);
    m_name->setMaxLength(kMaxIdentityText);
    m_location = new QLineEdit(identity);
    m_location->setMaxLength(kMaxIdentityText);
    m_nameLabel = new QLabel(QStringLiteral("Name"), identity);
    m_nameLabel->setBuddy(m_name);
    m_locationLabel = new QLabel(QStringLiteral("Location"), identity);
    m_locationLabel->setBuddy(m_location);
    m_submit = new QPushButton(QStringLiteral("&Submit"), identity);
    m_submit->setAutoDefault(false);
    identityGrid->addWidget(m_nameLabel, 0, 0);
    identityGrid->addWidget(m_name, 0, 1);
    identityGrid->addWidget(m_locationLabel, 1, 0);
    identityGrid->addWidget(m_location, 1, 1);
    identityGrid->addWidget(m_submit, 1, 2);

    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);

    auto* column = new QVBoxLayout(this);
    column->addWidget(settings);
    column->addWidget(network);
    column->addWidget(info);
    column->addWidget(identity);
    column->addLayout(buttons);
    setMinimumWidth(sizeHint().width() + 80);

    // The list reports index -1 when nothing is selected, and the last valid rate is then kept.
    connect(m_rate, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            m_readingRate = m_rate->itemData(i).toUInt();
    });
    connect(m_address, &CIPAddressField::addressChanged, this, &CTarnvikDeviceDlg::AddressEdited);
    // A device found at another port is not the one now shown either.
    connect(m_port, &GIntSpinButton::spinValueChanged, this, &CTarnvikDeviceDlg::AddressEdited);
    // textEdited reports the user's typing only, so text set by code does not drop the
    // confirmation.
    connect(m_community, &QLineEdit::textEdited, this, &CTarnvikDeviceDlg::AddressEdited);
    connect(m_getInfo, &QPushButton::clicked, this, &CTarnvikDeviceDlg::GetInfo);
    connect(m_submit, &QPushButton::clicked, this, &CTarnvikDeviceDlg::Submit);
    connect(m_ok, &QPushButton::clicked, this, &CTarnvikDeviceDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CTarnvikDeviceDlg::reject);
}

CTarnvikDeviceDlg::~CTarnvikDeviceDlg() { m_device.Close(); }

int CTarnvikDeviceDlg::AgentPort() const { return m_port->GetValue(); }

void CTarnvikDeviceDlg::SetAgentPort(int port) { m_port->SetValue(port); }

std::string CTarnvikDeviceDlg::Community() const { return m_community->text().toStdString(); }

void CTarnvikDeviceDlg::Open(std::uint32_t address, std::uint32_t serial, std::uint32_t readingRate, bool slaveMode) {
    m_slaveMode = slaveMode;
    m_serial = serial;
    m_confirmed = address;
    // SetAddress emits no addressChanged, so AddressEdited does not run and OK has to be updated
    // by hand below.
    m_address->SetAddress(ProposedDeviceAddress(address, m_localAddress ? m_localAddress() : 0));
    UpdateOk();
    int index = 1;  // 250 ms when the stored rate is not offered
    for (int i = 0; i < m_rate->count(); ++i)
        if (m_rate->itemData(i).toUInt() == readingRate)
            index = i;
    m_rate->setCurrentIndex(index);
    // Set directly as well, because the list emits no change when the index was already the
    // current one.
    m_readingRate = m_rate->itemData(index).toUInt();
    EnableIdentity(!slaveMode);
    // A proposed network address (last octet 0) names no device yet: asking it
    // would only keep the dialog from showing for seconds and end in an error box.
    if ((m_address->GetAddress() & 0xFF) == 0) {
        ClearIdentity();
        m_confirmed = 0;
        return;
    }
    GetInfo();
}

// The references are written only after acceptance. The rate returned is the one in the list, so a
// stored 750 comes back as 250 unless the user picks another.
int CTarnvikDeviceDlg::EditDevice(std::uint32_t& address, std::uint32_t& serial, std::uint32_t& readingRate,
                                  bool slaveMode) {
    Open(address, serial, readingRate, slaveMode);
    if (exec() != QDialog::Accepted)
        return 2;
    address = m_confirmed;
    serial = m_serial;
    readingRate = m_readingRate;
    return 1;
}

void CTarnvikDeviceDlg::accept() {
    if (m_confirmed != 0)
        QDialog::accept();
    else
        GetInfo();  // confirm the shown address first; the user presses OK again
}

// Resets what is shown but leaves m_confirmed and m_serial alone; callers that invalidate the
// address must zero m_confirmed themselves.
void CTarnvikDeviceDlg::ClearIdentity() {
    m_description->setText(QStringLiteral("?"));
    m_serialText->setText(QStringLiteral("?"));
    m_name->clear();
    m_location->clear();
    EnableIdentity(false);
}

void CTarnvikDeviceDlg::EnableIdentity(bool enable) {
    // The casts give the braced list one element type, which the loop needs to deduce it.
    for (QWidget* w : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_location),
                       static_cast<QWidget*>(m_nameLabel), static_cast<QWidget*>(m_locationLabel),
                       static_cast<QWidget*>(m_submit)})
        w->setEnabled(enable);
}

void CTarnvikDeviceDlg::UpdateOk() {
    m_ok->setEnabled((m_address->GetAddress() & 0xFF) != 0 && !m_community->text().isEmpty());
}

void CTarnvikDeviceDlg::AddressEdited() {
    ClearIdentity();
    m_confirmed = 0;
    UpdateOk();
}

// Starts from the current link so that settings other than port and community carry over. The old
// session is closed before the link is replaced. After a true result the caller closes the
// session.
bool CTarnvikDeviceDlg::OpenSession() {
    DeviceLinkSettings link = m_device.Link();
    link.port = AgentPort();
    link.community = Community();
    m_device.Close();
    m_device.SetLink(link);
    return m_device.OpenAddress(m_address->GetAddress(), m_timeoutMs, m_retries, false);
}

void CTarnvikDeviceDlg::ShowIdentity(const DeviceIdentity& id) {
    m_description->setText(DeviceText(id.sysDescr, sizeof id.sysDescr));
    m_serialText->setText(DeviceText(id.serialNum, sizeof id.serialNum));
    m_name->setText(DeviceText(id.sysName, sizeof id.sysName));
    m_location->setText(DeviceText(id.sysLocation, sizeof id.sysLocation));
    // The number is taken from the leading digits, so "4711" gives 4711 and a text without any
    // gives 0.
    m_serial = static_cast<std::uint32_t>(std::strtoul(id.serialNum, nullptr, 10));
    m_confirmed = m_address->GetAddress();
    EnableIdentity(!m_slaveMode);
}

// Disables OK until an edit runs UpdateOk again. m_serial keeps its former value. Without an
// address there was nothing to look for, so no box appears.
void CTarnvikDeviceDlg::NotFound(bool addressGiven) {
    m_confirmed = 0;
    m_ok->setEnabled(false);
    if (addressGiven)
        Prompt().Show(kNotFound, MsgIcon::Error);
}

void CTarnvikDeviceDlg::GetInfo() {
    WaitCursor wait;
    // Cleared first, so that a failed look-up leaves question marks and not the previous device's
    // data.
    ClearIdentity();
    const bool given = m_address->GetAddress() != 0;
    if (!given || !OpenSession()) {
        wait.Release();
        NotFound(given);
        return;
    }
    DeviceIdentity id{};
    if (m_device.ReadIdentity(id))
        ShowIdentity(id);
    else
        m_confirmed = 0;  // answers, but is no usable device: silently
    m_device.Close();
}

void CTarnvikDeviceDlg::Submit() {
    WaitCursor wait;
    if (m_address->GetAddress() == 0 || !OpenSession()) {
        wait.Release();
        NotFound(true);
        return;
    }
    // A failed write is reported but does not end the action: the identity is read again, so the
    // fields return to what the device holds.
    if (!m_device.WriteNameAndLocation(ToDeviceText(m_name->text()), ToDeviceText(m_location->text()))) {
        wait.Release();
        Prompt().Show(kUpdateFailed, MsgIcon::Error);
    }
    // The first cursor may already have been released for the error box, so the read puts up its
    // own. After a successful write the two are stacked, and both are popped on return.
    WaitCursor reading;
    DeviceIdentity id{};
    if (m_device.ReadIdentity(id))
        ShowIdentity(id);
    else
        m_confirmed = 0;
    m_device.Close();
}

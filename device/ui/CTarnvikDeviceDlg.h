#pragma once
// "Tarnvik Device": finds the device at an IPv4 address, agent port and SNMP
// community, shows
// its description and serial number, renames and relocates it on the device
// (not in slave mode), and returns the confirmed address, serial number and
// reading rate. It talks to the device through a client of its own, opened
// for one action at a time.

#include "device/CTarnvikModel40.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class CIPAddressField;
class GIntSpinButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The address shown on opening: the given one, else the local host's first
// IPv4 address with its last octet 0 (0 without a network).
std::uint32_t ProposedDeviceAddress(std::uint32_t given, std::uint32_t localFirstAddress);

class CTarnvikDeviceDlg : public QDialog {
    Q_OBJECT
public:
    struct RateEntry {
        const char* text;
        std::uint32_t ms;
    };
    static const RateEntry kReadingRates[6];

    explicit CTarnvikDeviceDlg(QWidget* parent = nullptr, DeviceLinkSettings link = DeviceLinkSettings::Load());
    ~CTarnvikDeviceDlg() override;

    // 1 when confirmed (the three values replaced), 2 otherwise (untouched).
    int EditDevice(std::uint32_t& address, std::uint32_t& serial, std::uint32_t& readingRate, bool slaveMode);

    // The opening steps, including the first look-up; EditDevice runs them
    // before its modal loop, tests before show().
    void Open(std::uint32_t address, std::uint32_t serial, std::uint32_t readingRate, bool slaveMode);

    int AgentPort() const;
    void SetAgentPort(int port);
    // The community the look-ups use (1 to 127 printable ASCII characters).
    std::string Community() const;
    std::uint32_t ConfirmedAddress() const { return m_confirmed; }
    std::uint32_t Serial() const { return m_serial; }
    std::uint32_t ReadingRate() const { return m_readingRate; }
    // Time-out and retries of a look-up (tests shorten the wait for no answer).
    void SetLookupTiming(unsigned timeoutMs, int retries) {
        m_timeoutMs = timeoutMs;
        m_retries = retries;
    }

    // Where the proposed address comes from (the host's first IPv4 address).
    void SetLocalAddressSource(std::function<std::uint32_t()> source) { m_localAddress = std::move(source); }

    CIPAddressField* AddressField() const { return m_address; }
    GIntSpinButton* PortField() const { return m_port; }
    QLineEdit* CommunityField() const { return m_community; }
    QComboBox* RateList() const { return m_rate; }
    QLineEdit* DescriptionField() const { return m_description; }
    QLineEdit* SerialField() const { return m_serialText; }
    QLineEdit* NameField() const { return m_name; }
    QLineEdit* LocationField() const { return m_location; }
    QPushButton* GetInfoButton() const { return m_getInfo; }
    QPushButton* SubmitButton() const { return m_submit; }
    QPushButton* OkButton() const { return m_ok; }

public slots:
    void accept() override;  // "&OK": closes only with a confirmed address
    void GetInfo();
    void Submit();

private:
    void AddressEdited();
    void ClearIdentity();
    void EnableIdentity(bool enable);
    void UpdateOk();
    bool OpenSession();
    void ShowIdentity(const DeviceIdentity& id);
    void NotFound(bool addressGiven);

    CTarnvikModel40 m_device;
    std::uint32_t m_confirmed = 0;
    std::uint32_t m_serial = 0;
    std::uint32_t m_readingRate = 250;
    bool m_slaveMode = true;
    unsigned m_timeoutMs = 1000;
    int m_retries = 3;
    std::function<std::uint32_t()> m_localAddress;

    CIPAddressField* m_address = nullptr;
    GIntSpinButton* m_port = nullptr;
    QLineEdit* m_community = nullptr;
    QComboBox* m_rate = nullptr;
    QLineEdit* m_description = nullptr;
    QLineEdit* m_serialText = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_location = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_locationLabel = nullptr;
    QPushButton* m_getInfo = nullptr;
    QPushButton* m_submit = nullptr;
    QPushButton* m_ok = nullptr;
};

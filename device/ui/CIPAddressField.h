#pragma once
// An IPv4 entry of four octet fields. A "." or a third digit moves on to the
// next field, Backspace at the start of a field moves back. Only the user's
// edits are reported (addressChanged), not SetAddress.

#include <QLineEdit>
#include <QWidget>

#include <array>
#include <cstdint>

class CIPAddressField : public QWidget {
    Q_OBJECT
public:
    explicit CIPAddressField(QWidget* parent = nullptr);

    // First octet in the most significant byte; empty fields count as 0.
    void SetAddress(std::uint32_t address);
    std::uint32_t GetAddress() const;
    int Octet(int index) const;
    QLineEdit* OctetEdit(int index) const { return m_octets[static_cast<std::size_t>(index)]; }

signals:
    void addressChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OctetEdited(int index);
    std::array<QLineEdit*, 4> m_octets{};
};

/*
 * Builds an IPv4 entry from four line edits and converts between their texts and one 32-bit value.
 * Typing reaches OctetEdited through textEdited, while the event filter sees keys before the edit
 * does and handles dots and Backspace. Both move the focus along m_octets, which the constructor
 * fills.
 */
#include "device/ui/CIPAddressField.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpressionValidator>

CIPAddressField::CIPAddressField(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    // One validator serves the four edits. It admits digits without a range check, so values above
    // 255 are left to OctetEdited.
    const auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 8;
    for (int i = 0; i < 4; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setValidator(digits);
        edit->setMaxLength(3);
        edit->setAlignment(Qt::AlignCenter);
        edit->setFixedWidth(width);
        edit->installEventFilter(this);
        // textEdited fires for typing but not for setText, so SetAddress stays silent and the
        // clamp in OctetEdited does not re-enter it.
        connect(edit, &QLineEdit::textEdited, this, [this, i] { OctetEdited(i); });
        m_octets[static_cast<std::size_t>(i)] = edit;
        if (i > 0)
            row->addWidget(new QLabel(QStringLiteral("."), this));
        row->addWidget(edit);
    }
    row->addStretch();
    setFocusProxy(m_octets[0]);
}

void CIPAddressField::SetAddress(std::uint32_t address) {
    for (int i = 0; i < 4; ++i)
        m_octets[static_cast<std::size_t>(i)]->setText(QString::number((address >> (24 - 8 * i)) & 0xFF));
}

int CIPAddressField::Octet(int index) const { return m_octets[static_cast<std::size_t>(index)]->text().toInt(); }

std::uint32_t CIPAddressField::GetAddress() const {
    std::uint32_t a = 0;
    for (int i = 0; i < 4; ++i)
        a = (a << 8) | static_cast<std::uint32_t>(Octet(i));
    return a;
}

void CIPAddressField::OctetEdited(int index) {
    QLineEdit* edit = m_octets[static_cast<std::size_t>(index)];
    if (edit->text().toInt() > 255)
        edit->setText(QStringLiteral("255"));  // as the platform's control does
    // The cursor is at 3 after a third digit typed at the end, and also after the clamp, as
    // setText puts it there. Inserting 1 before 23 leaves it at 1, so the focus stays.
    if (edit->text().size() == 3 && edit->cursorPosition() == 3 && index < 3) {
        m_octets[static_cast<std::size_t>(index + 1)]->setFocus();
        m_octets[static_cast<std::size_t>(index + 1)]->selectAll();
    }
    emit addressChanged();
}

bool CIPAddressField::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    for (int i = 0; i < 4; ++i) {
        QLineEdit* edit = m_octets[static_cast<std::size_t>(i)];
        if (watched != edit)
            continue;
        if (key->text() == QStringLiteral(".")) {
            if (i < 3 && !edit->text().isEmpty()) {
                m_octets[static_cast<std::size_t>(i + 1)]->setFocus();
                m_octets[static_cast<std::size_t>(i + 1)]->selectAll();
            }
            return true;
        }
        if (key->key() == Qt::Key_Backspace && i > 0 && edit->cursorPosition() == 0 && !edit->hasSelectedText()) {
            QLineEdit* prev = m_octets[static_cast<std::size_t>(i - 1)];
            prev->setFocus();
            prev->setCursorPosition(static_cast<int>(prev->text().size()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

/*
 * Spin boxes for whole numbers, for whole numbers with one value shown as a text, and for floating
 * point, all in C notation. While the user types, validate refuses foreign characters and lets
 * unfinished or out-of-range numbers stand as intermediate; fixup then brings a number to the
 * nearest bound. textFromValue and valueFromText convert between value and display, and each
 * change of value goes out as spinValueChanged.
 */
#include "base/ui/GSpinButtons.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Zero is ruled out first because strchr would find the list's own terminator. Codes above 127 are
// ruled out because the cast could turn them into an accepted character: U+0130 would become '0'.
// An empty text passes.
bool OnlyChars(const QString& text, const char* accepted) {
    for (QChar c : text)
        if (c.unicode() == 0 || c.unicode() > 127 || !std::strchr(accepted, static_cast<char>(c.unicode())))
            return false;
    return true;
}

}  // namespace

// ---- whole numbers

GIntSpinButton::GIntSpinButton(QWidget* parent) : QSpinBox(parent) {
    setLocale(QLocale::c());
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    connect(this, &QSpinBox::valueChanged, this, [this] { emit spinValueChanged(lineEdit(), this); });
}

const char* GIntSpinButton::AcceptedChars() const { return minimum() < 0 ? "-0123456789" : "0123456789"; }

QValidator::State GIntSpinButton::validate(QString& input, int&) const {
    if (!OnlyChars(input, AcceptedChars())) return QValidator::Invalid;
    bool ok = false;
    const long long v = input.toLongLong(&ok);
    // An empty field or a lone "-" is no number yet, but must remain possible while typing, as
    // must "3" on the way to 30 in a range from 10.
    return ok && v >= minimum() && v <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

void GIntSpinButton::fixup(QString& input) const {
    bool ok = false;
    // Parsed wider than int, so 3000000000 is still a number and is clamped to the maximum. Text
    // that is no number stays unchanged.
    const long long v = input.toLongLong(&ok);
    if (ok) input = textFromValue(static_cast<int>(std::clamp<long long>(v, minimum(), maximum())));
}

GIntTextSpinButton::GIntTextSpinButton(QWidget* parent) : GIntSpinButton(parent) {}

void GIntTextSpinButton::SetSpecial(int value, const QString& text) {
    m_hasSpecial = true;
    m_special = value;
    m_specialText = text;
    // The value itself does not change here, so the field has to be given its new text directly.
    lineEdit()->setText(textFromValue(this->value()));
}

QValidator::State GIntTextSpinButton::validate(QString& input, int& pos) const {
    // Comes before the check for digits, which would refuse the letters of a special text.
    if (m_hasSpecial && input == m_specialText) return QValidator::Acceptable;
    return GIntSpinButton::validate(input, pos);
}

QString GIntTextSpinButton::textFromValue(int value) const {
    return m_hasSpecial && value == m_special ? m_specialText : QString::number(value);
}

int GIntTextSpinButton::valueFromText(const QString& text) const {
    if (m_hasSpecial && text == m_specialText) return m_special;
    return text.toInt();
}

// ---- floating point

GFloatSpinButton::GFloatSpinButton(QWidget* parent) : QDoubleSpinBox(parent) {
    setLocale(QLocale::c());
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    SetRange(0.0, 100.0);
    connect(this, &QDoubleSpinBox::valueChanged, this, [this] { emit spinValueChanged(lineEdit(), this); });
}

void GFloatSpinButton::SetRange(double minimum, double maximum, double step, int decimals) {
    if (step <= 0) step = 0.1;
    // Negative decimals ask for as many as the step needs: 0.1 gives 1, 0.01 gives 2, and 5 gives
    // 0 after the max. The step must be above zero by now, or the logarithm has no finite result.
    if (decimals < 0) decimals = static_cast<int>(std::max(0L, std::lround(std::log10(1.0 / step))));
    setDecimals(decimals);  // before the range: Qt rounds the bounds to the decimals
    setRange(std::min(minimum, maximum), std::max(minimum, maximum));
    setSingleStep(step);
}

bool GFloatSpinButton::ParseNumber(const QString& text, double& out) {
    QString t = text.trimmed();
    // Takes a decimal comma as a point, so "1,5" is 1.5; "1,000.5" ends up with two points and is
    // refused.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);  // C notation whatever the user's locale
    if (!ok || !std::isfinite(v)) return false;
    out = v;
    return true;
}

QValidator::State GFloatSpinButton::validate(QString& input, int&) const {
    if (!OnlyChars(input, "-,.eE0123456789")) return QValidator::Invalid;
    double v = 0;
    return ParseNumber(input, v) && v >= minimum() && v <= maximum() ? QValidator::Acceptable
                                                                       : QValidator::Intermediate;
}

void GFloatSpinButton::fixup(QString& input) const {
    double v = 0;
    if (ParseNumber(input, v)) input = textFromValue(std::clamp(v, minimum(), maximum()));
}

QString GFloatSpinButton::textFromValue(double value) const { return QString::number(value, 'f', decimals()); }

double GFloatSpinButton::valueFromText(const QString& text) const {
    double v = 0;
    // Text that is no number keeps the current value instead of jumping to 0.
    return ParseNumber(text, v) ? v : value();
}

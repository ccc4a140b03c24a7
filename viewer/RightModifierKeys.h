#pragma once
// Whether the right Shift and the right Alt key are held. Modifier flags do
// not tell left from right (and right Alt often arrives as AltGr), so the keys
// are followed by their native scan code or virtual key on press and release.

#include <cstdint>

namespace viewer {

class RightModifierKeys {
public:
    // X11 key codes (evdev + 8), Windows scan codes (extended bit as 0x100),
    // and the key symbols / virtual keys of both.
    static bool IsRightShift(std::uint32_t scanCode, std::uint32_t virtualKey) {
        return scanCode == 62 || scanCode == 0x36 || virtualKey == 0xffe2 /* XK_Shift_R */ ||
               virtualKey == 0xA1 /* VK_RSHIFT */;
    }
    static bool IsRightAlt(std::uint32_t scanCode, std::uint32_t virtualKey) {
        return scanCode == 108 || scanCode == 0x138 || virtualKey == 0xffea /* XK_Alt_R */ ||
               virtualKey == 0xfe03 /* ISO_Level3_Shift (AltGr) */ || virtualKey == 0xA5 /* VK_RMENU */;
    }

    void Press(std::uint32_t scanCode, std::uint32_t virtualKey) { Set(scanCode, virtualKey, true); }
    void Release(std::uint32_t scanCode, std::uint32_t virtualKey) { Set(scanCode, virtualKey, false); }
    // Keys released while another window had the focus are not seen.
    void Clear() { m_shift = m_alt = false; }
    bool BothHeld() const { return m_shift && m_alt; }

private:
    void Set(std::uint32_t scanCode, std::uint32_t virtualKey, bool down) {
        if (IsRightShift(scanCode, virtualKey))
            m_shift = down;
        if (IsRightAlt(scanCode, virtualKey))
            m_alt = down;
    }
    bool m_shift = false, m_alt = false;
};

}  // namespace viewer

// Key codes: the Windows virtual-key codes that the engine's key tables and key handlers
// use. The SDL backend translates its scancodes into them (valdrune/backend_sdl/SdlKeys.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vd {

// Virtual-key codes the engine refers to by name (0..255). Menu is Alt, Prior / Next are
// Page Up / Down, Capital is Caps Lock, Snapshot is Print Screen, Scroll is Scroll Lock.
// Numpad0 + n is keypad n, F1 + n - 1 is Fn (to F24); letters and digits have the codes of
// their ASCII capitals and digits.
namespace vk {
inline constexpr uint8_t Back = 0x08, Tab = 0x09, Clear = 0x0C, Return = 0x0D;
inline constexpr uint8_t Shift = 0x10, Control = 0x11, Menu = 0x12, Pause = 0x13;
inline constexpr uint8_t Capital = 0x14, Escape = 0x1B, Space = 0x20;
inline constexpr uint8_t Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24;
inline constexpr uint8_t Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28;
inline constexpr uint8_t Snapshot = 0x2C, Insert = 0x2D, Delete = 0x2E;
inline constexpr uint8_t Numpad0 = 0x60, Multiply = 0x6A, Add = 0x6B, Separator = 0x6C;
inline constexpr uint8_t Subtract = 0x6D, Decimal = 0x6E, Divide = 0x6F, F1 = 0x70;
inline constexpr uint8_t NumLock = 0x90, Scroll = 0x91;
inline constexpr uint8_t LShift = 0xA0, RShift = 0xA1, LControl = 0xA2, RControl = 0xA3;
inline constexpr uint8_t LMenu = 0xA4, RMenu = 0xA5;
}  // namespace vk

// VK_SHIFT, VK_CONTROL or VK_MENU for a side-specific modifier code; any other code as is.
uint8_t GenericVirtualKey(uint8_t virtualKey);

// The code of a key named as the constants above are ("Right", "F3", "Escape", "Numpad7",
// "LShift"), by a letter ("A".."Z"), by "Digit0".."Digit9", or by a common alias
// ("Enter", "Backspace", "Alt", "Ctrl", "PageUp", "PageDown", "CapsLock", "PrintScreen",
// "ScrollLock"); letter case is ignored. -1 for any other name.
int32_t VirtualKeyFromName(std::string_view name);
// Every name VirtualKeyFromName knows (aliases included), in code order, for messages.
const std::vector<std::string>& VirtualKeyNames();

}  // namespace vd

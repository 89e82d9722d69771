// SdlKeys: the translation from SDL scancodes (the position of a key on the keyboard) to
// the Windows virtual-key codes of the window layer (valdrune/window/KeyCodes.h).
#pragma once

#include <cstdint>

namespace vd {

// The virtual-key code of the key at an SDL scancode; 0 for a scancode that no PC keyboard
// key has (or one out of range). numLock chooses the keypad's meaning: with Num Lock on
// keypad 8 is VK_NUMPAD8, with it off VK_UP. Modifiers give their side's code (VK_LSHIFT,
// VK_RCONTROL, ...); GenericVirtualKey turns them into the code of a key message.
uint8_t ScancodeToVirtualKey(int sdlScancode, bool numLock);

// Fills vkState (256 bytes, cleared first) from SDL's keyboard state array (numKeys bytes,
// non-zero while a key is down): bit 7 is set for every virtual key that a pressed scancode
// gives, and for VK_SHIFT / VK_CONTROL / VK_MENU while either side is down. A null array
// leaves every key up.
void FillVirtualKeyState(const uint8_t* sdlKeyboardState, int numKeys, bool numLock,
                         uint8_t vkState[256]);

}  // namespace vd

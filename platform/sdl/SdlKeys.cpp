/*
 * Turns SDL scancodes into Windows virtual-key codes, one at a time or for a whole keyboard state.
 * The readable table kKeys is expanded at compile time into kLookup, two arrays indexed by
 * scancode, one for each Num Lock state. Both functions only read these arrays, so a lookup costs
 * one index and needs no setup call. A code of 0 means that the scancode has no virtual key, and
 * both functions depend on that.
 */
#include "valdrune/backend_sdl/SdlKeys.h"

#include <SDL_scancode.h>

#include <array>
#include <cstring>

#include "valdrune/window/KeyCodes.h"

namespace vd {

namespace {

// One row per key: its scancode, its virtual key, and the virtual key it gives with Num Lock
// off when that differs (the keypad's navigation meanings), else 0.
struct TKeyRow {
  // Used as an index into the lookup arrays, so it must lie in 0..SDL_NUM_SCANCODES - 1.
  int Scancode;
  uint8_t Code;
  // Since 0 stands for "same as Code", a row cannot say that a key gives nothing with Num Lock
  // off.
  uint8_t CodeNumLockOff;
};

// The order of the rows does not matter as long as each scancode appears once; with two rows for
// one scancode the later would win. Several scancodes may share a virtual key: Return, Return2 and
// the keypad's Enter all give vk::Return, so the way back from a virtual key to a scancode is not
// unique.
constexpr TKeyRow kKeys[] = {
    // Letters and digits: their virtual-key codes are their ASCII capitals and digits.
    {SDL_SCANCODE_A, 'A', 0}, {SDL_SCANCODE_B, 'B', 0}, {SDL_SCANCODE_C, 'C', 0},
    {SDL_SCANCODE_D, 'D', 0}, {SDL_SCANCODE_E, 'E', 0}, {SDL_SCANCODE_F, 'F', 0},
    {SDL_SCANCODE_G, 'G', 0}, {SDL_SCANCODE_H, 'H', 0}, {SDL_SCANCODE_I, 'I', 0},
    {SDL_SCANCODE_J, 'J', 0}, {SDL_SCANCODE_K, 'K', 0}, {SDL_SCANCODE_L, 'L', 0},
    {SDL_SCANCODE_M, 'M', 0}, {SDL_SCANCODE_N, 'N', 0}, {SDL_SCANCODE_O, 'O', 0},
    {SDL_SCANCODE_P, 'P', 0}, {SDL_SCANCODE_Q, 'Q', 0}, {SDL_SCANCODE_R, 'R', 0},
    {SDL_SCANCODE_S, 'S', 0}, {SDL_SCANCODE_T, 'T', 0}, {SDL_SCANCODE_U, 'U', 0},
    {SDL_SCANCODE_V, 'V', 0}, {SDL_SCANCODE_W, 'W', 0}, {SDL_SCANCODE_X, 'X', 0},
    {SDL_SCANCODE_Y, 'Y', 0}, {SDL_SCANCODE_Z, 'Z', 0},
    {SDL_SCANCODE_1, '1', 0}, {SDL_SCANCODE_2, '2', 0}, {SDL_SCANCODE_3, '3', 0},
    {SDL_SCANCODE_4, '4', 0}, {SDL_SCANCODE_5, '5', 0}, {SDL_SCANCODE_6, '6', 0},
    {SDL_SCANCODE_7, '7', 0}, {SDL_SCANCODE_8, '8', 0}, {SDL_SCANCODE_9, '9', 0},
    {SDL_SCANCODE_0, '0', 0},

    // Editing and control keys.
    {SDL_SCANCODE_RETURN, vk::Return, 0}, {SDL_SCANCODE_RETURN2, vk::Return, 0},
    {SDL_SCANCODE_ESCAPE, vk::Escape, 0}, {SDL_SCANCODE_BACKSPACE, vk::Back, 0},
    {SDL_SCANCODE_TAB, vk::Tab, 0}, {SDL_SCANCODE_SPACE, vk::Space, 0},
    {SDL_SCANCODE_INSERT, vk::Insert, 0}, {SDL_SCANCODE_DELETE, vk::Delete, 0},
    {SDL_SCANCODE_HOME, vk::Home, 0}, {SDL_SCANCODE_END, vk::End, 0},
    {SDL_SCANCODE_PAGEUP, vk::Prior, 0}, {SDL_SCANCODE_PAGEDOWN, vk::Next, 0},
    {SDL_SCANCODE_RIGHT, vk::Right, 0}, {SDL_SCANCODE_LEFT, vk::Left, 0},
    {SDL_SCANCODE_DOWN, vk::Down, 0}, {SDL_SCANCODE_UP, vk::Up, 0},
    {SDL_SCANCODE_PRINTSCREEN, vk::Snapshot, 0}, {SDL_SCANCODE_PAUSE, vk::Pause, 0},
    {SDL_SCANCODE_CAPSLOCK, vk::Capital, 0}, {SDL_SCANCODE_SCROLLLOCK, vk::Scroll, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, vk::NumLock, 0}, {SDL_SCANCODE_CLEAR, vk::Clear, 0},
    {SDL_SCANCODE_CANCEL, 0x03, 0}, {SDL_SCANCODE_SELECT, 0x29, 0},
    {SDL_SCANCODE_EXECUTE, 0x2B, 0}, {SDL_SCANCODE_HELP, 0x2F, 0},
    {SDL_SCANCODE_APPLICATION, 0x5D, 0}, {SDL_SCANCODE_SLEEP, 0x5F, 0},

    // Function keys F1..F24 (VK_F1 = 0x70 onwards).
    {SDL_SCANCODE_F1, 0x70, 0}, {SDL_SCANCODE_F2, 0x71, 0}, {SDL_SCANCODE_F3, 0x72, 0},
    {SDL_SCANCODE_F4, 0x73, 0}, {SDL_SCANCODE_F5, 0x74, 0}, {SDL_SCANCODE_F6, 0x75, 0},
    {SDL_SCANCODE_F7, 0x76, 0}, {SDL_SCANCODE_F8, 0x77, 0}, {SDL_SCANCODE_F9, 0x78, 0},
    {SDL_SCANCODE_F10, 0x79, 0}, {SDL_SCANCODE_F11, 0x7A, 0}, {SDL_SCANCODE_F12, 0x7B, 0},
    {SDL_SCANCODE_F13, 0x7C, 0}, {SDL_SCANCODE_F14, 0x7D, 0}, {SDL_SCANCODE_F15, 0x7E, 0},
    {SDL_SCANCODE_F16, 0x7F, 0}, {SDL_SCANCODE_F17, 0x80, 0}, {SDL_SCANCODE_F18, 0x81, 0},
    {SDL_SCANCODE_F19, 0x82, 0}, {SDL_SCANCODE_F20, 0x83, 0}, {SDL_SCANCODE_F21, 0x84, 0},
    {SDL_SCANCODE_F22, 0x85, 0}, {SDL_SCANCODE_F23, 0x86, 0}, {SDL_SCANCODE_F24, 0x87, 0},

    // The keypad: digits and the decimal point move the cursor while Num Lock is off.
    {SDL_SCANCODE_KP_0, 0x60, vk::Insert}, {SDL_SCANCODE_KP_1, 0x61, vk::End},
    {SDL_SCANCODE_KP_2, 0x62, vk::Down}, {SDL_SCANCODE_KP_3, 0x63, vk::Next},
    {SDL_SCANCODE_KP_4, 0x64, vk::Left}, {SDL_SCANCODE_KP_5, 0x65, vk::Clear},
    {SDL_SCANCODE_KP_6, 0x66, vk::Right}, {SDL_SCANCODE_KP_7, 0x67, vk::Home},
    {SDL_SCANCODE_KP_8, 0x68, vk::Up}, {SDL_SCANCODE_KP_9, 0x69, vk::Prior},
    {SDL_SCANCODE_KP_PERIOD, vk::Decimal, vk::Delete},
    {SDL_SCANCODE_KP_DIVIDE, vk::Divide, 0}, {SDL_SCANCODE_KP_MULTIPLY, vk::Multiply, 0},
    {SDL_SCANCODE_KP_MINUS, vk::Subtract, 0}, {SDL_SCANCODE_KP_PLUS, vk::Add, 0},
    {SDL_SCANCODE_KP_ENTER, vk::Return, 0}, {SDL_SCANCODE_KP_COMMA, vk::Separator, 0},
    {SDL_SCANCODE_SEPARATOR, vk::Separator, 0},

    // Modifiers, by side; the generic codes are derived from these.
    {SDL_SCANCODE_LSHIFT, vk::LShift, 0}, {SDL_SCANCODE_RSHIFT, vk::RShift, 0},
    {SDL_SCANCODE_LCTRL, vk::LControl, 0}, {SDL_SCANCODE_RCTRL, vk::RControl, 0},
    {SDL_SCANCODE_LALT, vk::LMenu, 0}, {SDL_SCANCODE_RALT, vk::RMenu, 0},
    {SDL_SCANCODE_LGUI, 0x5B, 0}, {SDL_SCANCODE_RGUI, 0x5C, 0},

    // Punctuation (the OEM keys, named by their US-layout position).
    {SDL_SCANCODE_SEMICOLON, 0xBA, 0}, {SDL_SCANCODE_EQUALS, 0xBB, 0},
    {SDL_SCANCODE_COMMA, 0xBC, 0}, {SDL_SCANCODE_MINUS, 0xBD, 0},
    {SDL_SCANCODE_PERIOD, 0xBE, 0}, {SDL_SCANCODE_SLASH, 0xBF, 0},
    {SDL_SCANCODE_GRAVE, 0xC0, 0}, {SDL_SCANCODE_LEFTBRACKET, 0xDB, 0},
    {SDL_SCANCODE_BACKSLASH, 0xDC, 0}, {SDL_SCANCODE_NONUSHASH, 0xDC, 0},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD, 0}, {SDL_SCANCODE_APOSTROPHE, 0xDE, 0},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, 0},

    // Media and browser keys of multimedia keyboards.
    {SDL_SCANCODE_AC_BACK, 0xA6, 0}, {SDL_SCANCODE_AC_FORWARD, 0xA7, 0},
    {SDL_SCANCODE_AC_REFRESH, 0xA8, 0}, {SDL_SCANCODE_AC_STOP, 0xA9, 0},
    {SDL_SCANCODE_AC_SEARCH, 0xAA, 0}, {SDL_SCANCODE_AC_BOOKMARKS, 0xAB, 0},
    {SDL_SCANCODE_AC_HOME, 0xAC, 0}, {SDL_SCANCODE_MUTE, 0xAD, 0},
    {SDL_SCANCODE_AUDIOMUTE, 0xAD, 0}, {SDL_SCANCODE_VOLUMEDOWN, 0xAE, 0},
    {SDL_SCANCODE_VOLUMEUP, 0xAF, 0}, {SDL_SCANCODE_AUDIONEXT, 0xB0, 0},
    {SDL_SCANCODE_AUDIOPREV, 0xB1, 0}, {SDL_SCANCODE_AUDIOSTOP, 0xB2, 0},
    {SDL_SCANCODE_AUDIOPLAY, 0xB3, 0}, {SDL_SCANCODE_MAIL, 0xB4, 0},
    {SDL_SCANCODE_MEDIASELECT, 0xB5, 0}, {SDL_SCANCODE_COMPUTER, 0xB6, 0},
    {SDL_SCANCODE_CALCULATOR, 0xB7, 0},
};

// Direct lookup by scancode, for Num Lock on ([0]) and off ([1]).
struct TKeyLookup {
  // The braces zero both arrays, which is what makes a scancode without a row come out as 0.
  std::array<std::array<uint8_t, SDL_NUM_SCANCODES>, 2> Codes{};
  constexpr TKeyLookup() {
    // Each row fills both arrays, so that readers need no fallback. Keypad 8 stores 0x68 in
    // Codes[0] and vk::Up in Codes[1]; the letter A, whose third value is 0, stores 'A' in both.
    for (const TKeyRow& row : kKeys) {
      Codes[0][static_cast<size_t>(row.Scancode)] = row.Code;
      Codes[1][static_cast<size_t>(row.Scancode)] =
          row.CodeNumLockOff != 0 ? row.CodeNumLockOff : row.Code;
    }
  }
};

// Being constexpr, the table is built by the compiler: it is ready before any static constructor
// runs, and a row whose scancode lies outside the arrays stops the build.
constexpr TKeyLookup kLookup;

}  // namespace

uint8_t ScancodeToVirtualKey(int sdlScancode, bool numLock) {
  // Both ends are checked because the cast below would turn a negative scancode into a huge index.
  if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return 0;
  // Num Lock on selects array 0 and off selects array 1, the reverse of the usual bool to index
  // conversion.
  return kLookup.Codes[numLock ? 0 : 1][static_cast<size_t>(sdlScancode)];
}

void FillVirtualKeyState(const uint8_t* sdlKeyboardState, int numKeys, bool numLock,
                         uint8_t vkState[256]) {
  // Cleared before the null test, so that a null keyboard array still leaves a defined state with
  // every key up.
  std::memset(vkState, 0, 256);
  if (sdlKeyboardState == nullptr) return;
  // The smaller of the two sizes keeps the loop inside both the caller's array and the lookup
  // table. A zero or negative numKeys gives no passes, and every key stays up.
  const int count = numKeys < SDL_NUM_SCANCODES ? numKeys : SDL_NUM_SCANCODES;
  const auto& codes = kLookup.Codes[numLock ? 0 : 1];
  for (int sc = 0; sc < count; ++sc) {
    if (sdlKeyboardState[sc] == 0) continue;
    const uint8_t code = codes[static_cast<size_t>(sc)];
    // Without this test, a pressed key that has no virtual key would mark entry 0 as down.
    if (code == 0) continue;
    // Entries are set here and not cleared again in the loop, so keys that share a code combine:
    // with Num Lock off, vk::Up is down while keypad 8, the up arrow or both are held. The code is
    // a uint8_t, so it cannot run past the 256 entries.
    vkState[code] = 0x80;
    // Left Shift marks vk::LShift and also the generic Shift code, so a reader can ask for either.
    // Releasing one Shift leaves the generic code set while the other is held.
    vkState[GenericVirtualKey(code)] = 0x80;
  }
}

}  // namespace vd

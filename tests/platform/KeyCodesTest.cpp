/*
 * Checks the translation of SDL scancodes into Windows virtual-key codes, first key by key and
 * then as a whole 256-byte keyboard state. The single-key tests compare ScancodeToVirtualKey and
 * GenericVirtualKey with plain numbers. The state tests go through DownKeys, which builds an
 * SDL-style array of held keys, lets FillVirtualKeyState translate it and hands back the set of
 * codes whose bit 7 is set. Nothing is shared between the tests but the constant table.
 */
#include "valdrune/backend_sdl/SdlKeys.h"
#include "valdrune/window/KeyCodes.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace vd {
namespace {

// One row of the table. The scancode is a plain int so that rows can also hold values no SDL key
// has, such as -1 and 100000.
struct TKeyCase {
  int Scancode;
  int NumLockOn;
  int NumLockOff;
};

// Codes written out as numbers, so the table checks the constants too.
const TKeyCase kCases[] = {
    {SDL_SCANCODE_A, 65, 65},       {SDL_SCANCODE_Z, 90, 90},
    {SDL_SCANCODE_1, 49, 49},       {SDL_SCANCODE_0, 48, 48},
    {SDL_SCANCODE_F1, 112, 112},    {SDL_SCANCODE_F6, 117, 117},
    {SDL_SCANCODE_F12, 123, 123},   {SDL_SCANCODE_F13, 124, 124},
    {SDL_SCANCODE_F24, 135, 135},   {SDL_SCANCODE_LEFT, 37, 37},
    {SDL_SCANCODE_UP, 38, 38},      {SDL_SCANCODE_RIGHT, 39, 39},
    {SDL_SCANCODE_DOWN, 40, 40},    {SDL_SCANCODE_RETURN, 13, 13},
    {SDL_SCANCODE_KP_ENTER, 13, 13}, {SDL_SCANCODE_SPACE, 32, 32},
    {SDL_SCANCODE_ESCAPE, 27, 27},  {SDL_SCANCODE_TAB, 9, 9},
    {SDL_SCANCODE_BACKSPACE, 8, 8}, {SDL_SCANCODE_INSERT, 45, 45},
    {SDL_SCANCODE_DELETE, 46, 46},  {SDL_SCANCODE_HOME, 36, 36},
    {SDL_SCANCODE_END, 35, 35},     {SDL_SCANCODE_PAGEUP, 33, 33},
    {SDL_SCANCODE_PAGEDOWN, 34, 34}, {SDL_SCANCODE_PAUSE, 19, 19},
    {SDL_SCANCODE_PRINTSCREEN, 44, 44}, {SDL_SCANCODE_SCROLLLOCK, 145, 145},
    {SDL_SCANCODE_CAPSLOCK, 20, 20}, {SDL_SCANCODE_NUMLOCKCLEAR, 144, 144},
    {SDL_SCANCODE_LSHIFT, 160, 160}, {SDL_SCANCODE_RSHIFT, 161, 161},
    {SDL_SCANCODE_LCTRL, 162, 162}, {SDL_SCANCODE_RCTRL, 163, 163},
    {SDL_SCANCODE_LALT, 164, 164},  {SDL_SCANCODE_RALT, 165, 165},
    {SDL_SCANCODE_SEMICOLON, 186, 186}, {SDL_SCANCODE_EQUALS, 187, 187},
    {SDL_SCANCODE_COMMA, 188, 188}, {SDL_SCANCODE_MINUS, 189, 189},
    {SDL_SCANCODE_PERIOD, 190, 190}, {SDL_SCANCODE_SLASH, 191, 191},
    {SDL_SCANCODE_GRAVE, 192, 192}, {SDL_SCANCODE_LEFTBRACKET, 219, 219},
    {SDL_SCANCODE_BACKSLASH, 220, 220}, {SDL_SCANCODE_RIGHTBRACKET, 221, 221},
    {SDL_SCANCODE_APOSTROPHE, 222, 222}, {SDL_SCANCODE_NONUSBACKSLASH, 226, 226},
    // The keypad: numbers with Num Lock, navigation without.
    {SDL_SCANCODE_KP_0, 96, 45},    {SDL_SCANCODE_KP_1, 97, 35},
    {SDL_SCANCODE_KP_2, 98, 40},    {SDL_SCANCODE_KP_3, 99, 34},
    {SDL_SCANCODE_KP_4, 100, 37},   {SDL_SCANCODE_KP_5, 101, 12},
    {SDL_SCANCODE_KP_6, 102, 39},   {SDL_SCANCODE_KP_7, 103, 36},
    {SDL_SCANCODE_KP_8, 104, 38},   {SDL_SCANCODE_KP_9, 105, 33},
    {SDL_SCANCODE_KP_PERIOD, 110, 46}, {SDL_SCANCODE_KP_DIVIDE, 111, 111},
    {SDL_SCANCODE_KP_MULTIPLY, 106, 106}, {SDL_SCANCODE_KP_MINUS, 109, 109},
    {SDL_SCANCODE_KP_PLUS, 107, 107},
    // Not keys of a PC keyboard, or out of range.
    {SDL_SCANCODE_UNKNOWN, 0, 0},   {-1, 0, 0},
    {SDL_NUM_SCANCODES, 0, 0},      {100000, 0, 0},
};

// Both Num Lock states are checked for every row, so keys off the keypad are also shown not to
// depend on it: A stays 65, while keypad 8 changes from 104 to 38.
TEST(KeyCodesTest, ScancodeTableGivesWindowsCodes) {
  for (const TKeyCase& c : kCases) {
    EXPECT_EQ(ScancodeToVirtualKey(c.Scancode, true), c.NumLockOn) << "scancode " << c.Scancode;
    EXPECT_EQ(ScancodeToVirtualKey(c.Scancode, false), c.NumLockOff) << "scancode " << c.Scancode;
  }
}

TEST(KeyCodesTest, EveryLetterDigitAndFunctionKeyIsMapped) {
  for (int i = 0; i < 26; ++i)
    EXPECT_EQ(ScancodeToVirtualKey(SDL_SCANCODE_A + i, true), 'A' + i);
  // Stops at 9: SDL places 0 after 9, while the character '0' comes before '1', so the sum would
  // not hold for it. The table above covers 0.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ScancodeToVirtualKey(SDL_SCANCODE_1 + i, true), '1' + i);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(ScancodeToVirtualKey(SDL_SCANCODE_F1 + i, true), 0x70 + i);
  // A loop of its own because SDL numbers F13 to F24 apart from F1 to F12, although the virtual
  // keys run on without a gap (F12 is 0x7B, F13 is 0x7C).
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(ScancodeToVirtualKey(SDL_SCANCODE_F13 + i, true), 0x7C + i);
}

// Left and right modifiers fold into one code, for example 162 and 163 into 17. The last two pairs
// show that other keys come back unchanged.
TEST(KeyCodesTest, GenericModifierCodes) {
  const int cases[][2] = {{160, 16}, {161, 16}, {162, 17}, {163, 17},
                          {164, 18}, {165, 18}, {65, 65},  {13, 13}};
  for (const auto& c : cases)
    EXPECT_EQ(GenericVirtualKey(static_cast<uint8_t>(c[0])), c[1]) << c[0];
}

// The virtual keys that are down after FillVirtualKeyState with these scancodes held.
std::set<int> DownKeys(const std::vector<int>& held, bool numLock, int numKeys = SDL_NUM_SCANCODES) {
  // Full size even when numKeys is smaller, so that a key held past numKeys really is down in
  // memory and would show up if it were read.
  std::vector<uint8_t> sdl(SDL_NUM_SCANCODES, 0);
  // The index is not checked: held scancodes must lie from 0 to SDL_NUM_SCANCODES - 1.
  for (int sc : held) sdl[static_cast<size_t>(sc)] = 1;
  uint8_t state[256];
  // 0x55 is neither 0 nor 0x80, so a byte that is left unwritten fails the check in the loop
  // below.
  std::fill(std::begin(state), std::end(state), 0x55);  // must be cleared
  FillVirtualKeyState(sdl.data(), numKeys, numLock, state);
  std::set<int> down;
  for (int i = 0; i < 256; ++i) {
    EXPECT_TRUE(state[i] == 0 || state[i] == 0x80) << i;
    if (state[i] & 0x80) down.insert(i);
  }
  return down;
}

// A held left or right modifier must set two codes, its own and the generic one: left Shift gives
// 160 and 16.
TEST(KeyCodesTest, FillSetsBit7ForHeldKeysAndGenericModifiers) {
  struct TFillCase {
    std::vector<int> Held;
    bool NumLock;
    std::set<int> Down;
  };
  const TFillCase cases[] = {
      {{}, true, {}},
      {{SDL_SCANCODE_A, SDL_SCANCODE_UP}, true, {65, 38}},
      {{SDL_SCANCODE_LSHIFT}, true, {160, 16}},
      {{SDL_SCANCODE_RCTRL}, true, {163, 17}},
      {{SDL_SCANCODE_LALT, SDL_SCANCODE_RALT}, true, {164, 165, 18}},
      {{SDL_SCANCODE_KP_8}, true, {104}},
      {{SDL_SCANCODE_KP_8}, false, {38}},
      // Two scancodes of one virtual key: either keeps it down.
      {{SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER}, true, {13}},
      {{SDL_SCANCODE_KP_ENTER}, true, {13}},
      {{SDL_SCANCODE_UP, SDL_SCANCODE_KP_8}, false, {38}},
      // Scancodes without a virtual key set nothing.
      {{SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_KP_XOR}, true, {}},
  };
  for (const TFillCase& c : cases) EXPECT_EQ(DownKeys(c.Held, c.NumLock), c.Down);
}

// The count passed is SDL_SCANCODE_B, so A, the scancode just before it, is the last key read and
// left Shift lies beyond the end.
TEST(KeyCodesTest, FillReadsOnlyTheGivenKeys) {
  // A short SDL array: keys past its end are not read.
  EXPECT_EQ(DownKeys({SDL_SCANCODE_A, SDL_SCANCODE_LSHIFT}, true, SDL_SCANCODE_B),
            std::set<int>{65});
  uint8_t state[256];
  std::fill(std::begin(state), std::end(state), 0x80);
  // Without an array all keys count as up, whatever the count says. The state starts at 0x80 so
  // that returning early without clearing it would fail.
  FillVirtualKeyState(nullptr, 512, true, state);
  for (uint8_t b : state) EXPECT_EQ(b, 0);
  const uint8_t one = 1;
  // The state is still zero from the call above, so this shows that a negative count marks no key
  // as down, even with a pressed key in the array.
  FillVirtualKeyState(&one, -5, true, state);
  for (uint8_t b : state) EXPECT_EQ(b, 0);
}

}  // namespace
}  // namespace vd

#include "valdrune/input/DXInput.h"

#include "valdrune/backend/Backend.h"

namespace vd {

const TKeyAssignList& DefaultKeyAssigns() {
  static const TKeyAssignList table = [] {
    TKeyAssignList t{};
    t[StateUp] = {'K', 38, 104};       // K, Up arrow, keypad 8
    t[StateDown] = {'J', 40, 98};      // J, Down arrow, keypad 2
    t[StateLeft] = {'H', 37, 100};     // H, Left arrow, keypad 4
    t[StateRight] = {'L', 39, 102};    // L, Right arrow, keypad 6
    t[StateButton1] = {'Z', 32, 0};    // Z, Space
    t[StateButton2] = {'X', 13, 0};    // X, Enter
    t[StateButton9] = {113, 0, 0};     // F2
    return t;
  }();
  return table;
}

const TClassInfo& TKeyboard::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TKeyboard>("TKeyboard", &TCustomInput::StaticClass()).Build();
  return info;
}

TKeyboard::TKeyboard(TDXInput& dxInput) : TCustomInput(dxInput), Assigns(DefaultKeyAssigns()) {}

void TKeyboard::Update() {
  states_ = {};
  if (!CanPoll()) return;
  uint8_t keys[256];
  if (!Backend().ReadKeyboard(keys)) return;
  for (int n = 0; n < DXInputStateCount; ++n) {
    for (int32_t code : Assigns[static_cast<size_t>(n)]) {
      if (code >= 1 && code <= 255 && (keys[code] & 0x80) != 0) {
        states_.Include(static_cast<TDXInputState>(n));
        break;
      }
    }
  }
}

void TKeyboard::DefineProperties(TFiler& filer) {
  TCustomInput::DefineProperties(filer);
  filer.DefineBinaryProperty(
      "Assigns", [this](TStream& s) { ReadAssigns(s); },
      [this](TStream& s) { WriteAssigns(s); }, true);
  // Older stored settings carry the table under this misspelt name: read it, never write it.
  filer.DefineBinaryProperty("Aissgns", [this](TStream& s) { ReadAssigns(s); }, {}, false);
}

void TKeyboard::ReadAssigns(TStream& stream) {
  uint8_t bytes[KeyAssignsStoredSize];
  int64_t got = 0;
  while (got < KeyAssignsStoredSize) {
    const int64_t n = stream.Read(bytes + got, KeyAssignsStoredSize - got);
    if (n <= 0) break;
    got += n;
  }
  // Only codes held in full are taken; a damaged short block leaves the rest as it was.
  const int64_t codes = got / 4;
  for (int64_t i = 0; i < codes; ++i) {
    const uint8_t* b = bytes + i * 4;
    const uint32_t v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                       static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    Assigns[static_cast<size_t>(i / 3)][static_cast<size_t>(i % 3)] = static_cast<int32_t>(v);
  }
}

void TKeyboard::WriteAssigns(TStream& stream) const {
  uint8_t bytes[KeyAssignsStoredSize];
  uint8_t* b = bytes;
  for (const TKeyAssign& row : Assigns) {
    for (int32_t code : row) {
      const uint32_t v = static_cast<uint32_t>(code);
      *b++ = static_cast<uint8_t>(v);
      *b++ = static_cast<uint8_t>(v >> 8);
      *b++ = static_cast<uint8_t>(v >> 16);
      *b++ = static_cast<uint8_t>(v >> 24);
    }
  }
  stream.WriteBuffer(bytes, KeyAssignsStoredSize);
}

}  // namespace vd

#include "valdrune/window/KeyCodes.h"

#include <algorithm>

#include "valdrune/core/SysUtils.h"

namespace vd {

uint8_t GenericVirtualKey(uint8_t virtualKey) {
  switch (virtualKey) {
    case vk::LShift:
    case vk::RShift:
      return vk::Shift;
    case vk::LControl:
    case vk::RControl:
      return vk::Control;
    case vk::LMenu:
    case vk::RMenu:
      return vk::Menu;
    default:
      return virtualKey;
  }
}

namespace {

struct TKeyName {
  const char* Name;
  uint8_t Code;
};

// Named keys besides letters, digits, keypad digits and function keys, which are made below.
constexpr TKeyName kNamedKeys[] = {
    {"Back", vk::Back},
    {"Backspace", vk::Back},
    {"Tab", vk::Tab},
    {"Clear", vk::Clear},
    {"Return", vk::Return},
    {"Enter", vk::Return},
    {"Shift", vk::Shift},
    {"Control", vk::Control},
    {"Ctrl", vk::Control},
    {"Menu", vk::Menu},
    {"Alt", vk::Menu},
    {"Pause", vk::Pause},
    {"Capital", vk::Capital},
    {"CapsLock", vk::Capital},
    {"Escape", vk::Escape},
    {"Space", vk::Space},
    {"Prior", vk::Prior},
    {"PageUp", vk::Prior},
    {"Next", vk::Next},
    {"PageDown", vk::Next},
    {"End", vk::End},
    {"Home", vk::Home},
    {"Left", vk::Left},
    {"Up", vk::Up},
    {"Right", vk::Right},
    {"Down", vk::Down},
    {"Snapshot", vk::Snapshot},
    {"PrintScreen", vk::Snapshot},
    {"Insert", vk::Insert},
    {"Delete", vk::Delete},
    {"Multiply", vk::Multiply},
    {"Add", vk::Add},
    {"Separator", vk::Separator},
    {"Subtract", vk::Subtract},
    {"Decimal", vk::Decimal},
    {"Divide", vk::Divide},
    {"NumLock", vk::NumLock},
    {"Scroll", vk::Scroll},
    {"ScrollLock", vk::Scroll},
    {"LShift", vk::LShift},
    {"RShift", vk::RShift},
    {"LControl", vk::LControl},
    {"RControl", vk::RControl},
    {"LMenu", vk::LMenu},
    {"RMenu", vk::RMenu},
};

struct TNamedKey {
  std::string Name;
  uint8_t Code;
};

const std::vector<TNamedKey>& KeyTable() {
  static const std::vector<TNamedKey> table = [] {
    std::vector<TNamedKey> t;
    for (const TKeyName& k : kNamedKeys) t.push_back({k.Name, k.Code});
    for (int i = 0; i < 10; ++i) t.push_back({"Digit" + std::to_string(i), uint8_t('0' + i)});
    for (char c = 'A'; c <= 'Z'; ++c) t.push_back({std::string(1, c), uint8_t(c)});
    for (int i = 0; i < 10; ++i)
      t.push_back({"Numpad" + std::to_string(i), uint8_t(vk::Numpad0 + i)});
    for (int i = 1; i <= 24; ++i) t.push_back({"F" + std::to_string(i), uint8_t(vk::F1 + i - 1)});
    std::stable_sort(t.begin(), t.end(),
                     [](const TNamedKey& a, const TNamedKey& b) { return a.Code < b.Code; });
    return t;
  }();
  return table;
}

}  // namespace

int32_t VirtualKeyFromName(std::string_view name) {
  for (const TNamedKey& k : KeyTable())
    if (SameText(k.Name, name)) return k.Code;
  return -1;
}

const std::vector<std::string>& VirtualKeyNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const TNamedKey& k : KeyTable()) n.push_back(k.Name);
    return n;
  }();
  return names;
}

}  // namespace vd

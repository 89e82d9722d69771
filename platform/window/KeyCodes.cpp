/*
 * Folds the left and right modifier key codes into one generic code: 0xA0 and 0xA1 both give 0x10.
 */
#include "valdrune/window/KeyCodes.h"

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

}  // namespace vd

#include "valdrune/stream/Resource.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "valdrune/stream/Reader.h"
#include "valdrune/stream/Writer.h"

namespace vd {

namespace {
constexpr uint8_t kResMarker = 0xFF;
constexpr uint16_t kResType = 10;
constexpr uint16_t kResFlags = 0x1030;
constexpr size_t kMaxResName = 63;
}  // namespace

void ReadResourceHeader(TStream& stream) {
  int64_t start = stream.Position();
  // At most 79 bytes; a short stream reads as if padded with zeros, and the 80th byte
  // is always zero so the name ends within the header.
  uint8_t header[80] = {};
  int64_t got = 0;
  while (got < 79) {
    int64_t n = stream.Read(header + got, 79 - got);
    if (n <= 0) break;
    got += n;
  }
  if (header[0] != kResMarker || (header[1] | (header[2] << 8)) != kResType)
    throw EInvalidImage(msg::InvalidImage);
  size_t nameLen = std::strlen(reinterpret_cast<const char*>(header + 3));
  stream.SetPosition(start + static_cast<int64_t>(nameLen) + 10);
}

int64_t WriteResourceHeader(TStream& stream, std::string_view name) {
  // The name ends at a zero byte, so one inside it would end it early.
  name = name.substr(0, std::min(name.find('\0'), kMaxResName));
  std::string upper = UpperCase(name);
  uint8_t head[3] = {kResMarker, static_cast<uint8_t>(kResType), 0};
  stream.WriteBuffer(head, 3);
  stream.WriteBuffer(upper.c_str(), static_cast<int64_t>(upper.size()) + 1);
  uint8_t flags[2] = {static_cast<uint8_t>(kResFlags), static_cast<uint8_t>(kResFlags >> 8)};
  stream.WriteBuffer(flags, 2);
  int64_t sizePos = stream.Position();
  uint8_t size[4] = {};
  stream.WriteBuffer(size, 4);
  return sizePos;
}

void LoadComponentResource(TStream& stream, TComponent* root) {
  ReadResourceHeader(stream);
  TReader reader(stream);
  reader.ReadRootComponent(root);
}

void SaveComponentResource(TStream& stream, std::string_view name, TComponent* root) {
  int64_t sizePos = WriteResourceHeader(stream, name);
  int64_t start = sizePos + 4;
  {
    TWriter writer(stream);
    writer.WriteRootComponent(root);
  }
  int64_t end = stream.Position();
  uint64_t length = static_cast<uint64_t>(end - start);
  if (length > UINT32_MAX) throw EWriteError(msg::WriteError);
  uint8_t size[4];
  for (int i = 0; i < 4; ++i) size[i] = static_cast<uint8_t>(length >> (8 * i));
  stream.SetPosition(sizePos);
  stream.WriteBuffer(size, 4);
  stream.SetPosition(end);
}

}  // namespace vd

/*
 * Reads and writes a picture as a four-byte little-endian length followed by a whole BMP file, and
 * leaves the picture itself to a TDIB. Reading checks the file header, then lets the TDIB parse
 * the rest; writing has the TDIB produce its body first, since the sizes in front depend on it. A
 * length of zero stands for an empty picture in both directions.
 */
#include "valdrune/images/Bitmap.h"

namespace vd {

namespace {
constexpr const char* kInvalidBitmap = "Bitmap image is not valid";
constexpr int64_t kFileHeaderSize = 14;

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

const TClassInfo& TBitmap::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TBitmap>("TBitmap", &TGraphic::StaticClass()).Build();
  return info;
}

void TBitmap::ReadData(TStream& stream) {
  uint8_t lengthBytes[4];
  stream.ReadBuffer(lengthBytes, 4);
  const int64_t length = GetU32(lengthBytes);
  if (length == 0) {
    dib_ = TDIB();
    return;
  }
  // Short data fails before a buffer of the claimed length is made.
  if (stream.Size() - stream.Position() < length) throw EReadError(msg::ReadError);
  if (length < kFileHeaderSize) throw EInvalidGraphic(kInvalidBitmap);
  // Held apart in memory, so that position 0 is the start of the BMP file, which the bits offset
  // counts from.
  TMemoryStream file;
  file.SetSize(length);
  stream.ReadBuffer(file.Memory(), length);
  const uint8_t* header = file.Memory();
  if (header[0] != 'B' || header[1] != 'M') throw EInvalidGraphic(kInvalidBitmap);
  file.SetPosition(kFileHeaderSize);
  // A failed read throws before dib_ is touched.
  TDIB dib;
  dib.ReadStoredFormAt(file, GetU32(header + 10), true);
  dib_ = dib;
}

void TBitmap::WriteData(TStream& stream) const {
  TMemoryStream body;
  dib_.WriteStoredForm(body);
  uint8_t head[4 + kFileHeaderSize] = {};
  if (body.Size() == 0) {
    stream.WriteBuffer(head, 4);
    return;
  }
  const auto fileSize = static_cast<uint32_t>(kFileHeaderSize + body.Size());
  PutU32(head, fileSize);
  head[4] = 'B';
  head[5] = 'M';
  PutU32(head + 6, fileSize);
  // An 8-bit picture with 256 entries gets 14 + 40 + 1024 = 1078 here.
  PutU32(head + 14, static_cast<uint32_t>(kFileHeaderSize + dib_.Image().HeaderBlockSize));
  stream.WriteBuffer(head, sizeof head);
  stream.WriteBuffer(body.Memory(), body.Size());
}

void TBitmap::CopyFrom(TPersistent* source) {
  if (auto* bmp = dynamic_cast<TBitmap*>(source))
    dib_ = bmp->dib_;
  else if (auto* dib = dynamic_cast<TDIB*>(source))
    dib_ = *dib;
  else
    TGraphic::CopyFrom(source);
}

}  // namespace vd

/*
 * Holds a sound sample as a format record plus data bytes and converts it to and from the RIFF
 * WAVE layout. ReadData and WriteData in TWave each lay a TWaveStream over the caller's stream.
 * For reading, opening walks the chunks and notes the format and the place of the samples, which
 * are fetched afterwards. For writing, the format must be set before Open, the samples follow, and
 * Close goes back to fill in the sizes. The base stream class keeps position_, counted from the
 * first sample byte, and limits every transfer with it.
 */
#include "valdrune/sounds/Wave.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vd {

namespace {

constexpr const char* kWaveInvalid = "Wave is invalid";
constexpr const char* kAlreadyOpened = "Stream has already been opened";
constexpr const char* kFormatInvalid = "Format is invalid";
constexpr const char* kNotOpened = "Stream not opend";
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

// Each byte is widened to uint32_t before the shift, so a top byte of 0x80 or more does not run
// into the sign bit of an int. The result does not depend on the byte order of the machine.
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// Packs four letters the way Le32 reads them, so that a chunk name can be compared as one number.
// The array size of 5 counts the closing zero and admits only four-letter literals.
constexpr uint32_t Tag(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

void WriteTagged(TStream& s, const char (&tag)[5], uint32_t value) {
  uint8_t b[8];
  std::memcpy(b, tag, 4);
  PutLe32(b + 4, value);
  s.WriteBuffer(b, 8);
}

// Reads until `count` bytes or the end; answers how many were read.
int64_t ReadUpTo(TStream& s, void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t total = 0;
  while (total < count) {
    int64_t n = s.Read(p + total, count - total);
    // A stream may deliver less than was asked, so the loop goes on until a read brings nothing.
    if (n <= 0) break;
    total += n;
  }
  return total;
}

// Rounds up: 0 bytes need 0 blocks, 1 byte needs 1, and BlockSize + 1 bytes need 2. The 64-bit sum
// cannot overflow for a size near the 32-bit limit.
int64_t BlocksFor(int64_t n) {
  return (n + TWave::BlockSize - 1) / TWave::BlockSize;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TWave

const TClassInfo& TWave::StaticClass() {
  static const TClassInfo info = TClassBuilder<TWave>("TWave", &TPersistent::StaticClass()).Build();
  return info;
}

TWave::~TWave() {
  Clear();
}

void TWave::Clear() {
  data_.reset();
  format_.reset();
  capacity_ = 0;
  size_ = 0;
  formatSize_ = 0;
}

void TWave::SetSize(int32_t n) {
  if (n < 0) n = 0;
  int32_t old = size_;
  int64_t blocks = BlocksFor(n);
  // Memory is replaced only when the number of blocks changes. The new block is made before the
  // old one is released, so a failed allocation leaves the wave as it was.
  if (blocks != BlocksFor(old)) {
    int64_t capacity = blocks * BlockSize;
    std::unique_ptr<uint8_t[]> block;
    if (capacity > 0) {
      // Not zeroed here: the newly exposed bytes are zeroed below, only up to the new size.
      block = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(capacity));
      if (data_) std::memcpy(block.get(), data_.get(), static_cast<size_t>(std::min(old, n)));
    }
    data_ = std::move(block);
    capacity_ = capacity;
  }
  // Also needed without a new block: after shrinking, old samples still lie behind the size and
  // would come back when it grows again.
  if (n > old) std::memset(data_.get() + old, 0, static_cast<size_t>(n - old));
  size_ = n;
}

// Keeps the old bytes as far as they fit; added ones are zero.
void TWave::SetFormatSize(int32_t n) {
  if (n < 0) n = 0;
  std::unique_ptr<uint8_t[]> block;
  if (n > 0) {
    block = std::make_unique<uint8_t[]>(static_cast<size_t>(n));
    if (format_)
      std::memcpy(block.get(), format_.get(), static_cast<size_t>(std::min(formatSize_, n)));
  }
  format_ = std::move(block);
  formatSize_ = n;
}

void TWave::CopyFrom(TPersistent* source) {
  if (!source) {
    Clear();
    return;
  }
  if (auto* other = dynamic_cast<TWave*>(source)) {
    // Returning here spares a copy onto the same memory.
    if (other == this) return;
    SetSize(other->size_);
    SetFormatSize(other->formatSize_);
    if (size_) std::memcpy(data_.get(), other->data_.get(), static_cast<size_t>(size_));
    if (formatSize_)
      std::memcpy(format_.get(), other->format_.get(), static_cast<size_t>(formatSize_));
    return;
  }
  TPersistent::CopyFrom(source);  // the source may know how to copy itself into a wave
}

void TWave::DefineProperties(TFiler& filer) {
  TPersistent::DefineProperties(filer);
  // The stored property has the same layout as a wave file, so one pair of methods serves both.
  filer.DefineBinaryProperty(
      "WAVE", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); }, true);
}

// Reads all or nothing: the old content is dropped first, and after any error the wave is empty
// and the exception goes on to the caller.
void TWave::ReadData(TStream& stream) {
  Clear();
  try {
    TWaveStream ws(stream);
    ws.OpenRead();
    SetFormatSize(ws.FormatSize());
    if (formatSize_) std::memcpy(format_.get(), ws.Format(), static_cast<size_t>(formatSize_));
    int32_t n = ws.DataSize();
    // A data chunk that claims more than the payload holds fails before its block is made.
    if (n > ws.DataAvailable()) throw EReadError(msg::ReadError);
    // The block is filled at once, so the zeroing of SetSize is skipped.
    if (n > 0) {
      // Must be rounded as in SetSize, which works out from size_ alone whether growth still fits
      // the present block.
      capacity_ = BlocksFor(n) * BlockSize;
      data_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(capacity_));
      size_ = n;
    }
    ws.ReadBuffer(data_.get(), n);
  } catch (...) {
    Clear();
    throw;
  }
}

void TWave::WriteData(TStream& stream) const {
  // An incomplete wave writes no bytes at all; OpenRead accepts such an empty payload.
  if (formatSize_ <= 0 || size_ <= 0) return;
  TWaveStream ws(stream);
  ws.SetFormatSize(formatSize_);
  // The record has to be filled before Open, which writes it out.
  std::memcpy(ws.Format(), format_.get(), static_cast<size_t>(formatSize_));
  ws.Open(true);
  ws.WriteBuffer(data_.get(), size_);
  ws.Close();
}

void TWave::LoadFromFile(const std::string& fileName) {
  // The file is opened before ReadData clears the wave, so a file that cannot be opened leaves the
  // old content in place.
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  ReadData(f);
}

void TWave::SaveToFile(const std::string& fileName) const {
  TFileStream f(fileName, fmCreate);
  WriteData(f);
}

// Replaces only the format record; the sample bytes are not converted. For 44100 Hz, 16 bits and 2
// channels, align is 2 * 2 = 4 and the byte rate 176400.
void TWave::SetPCMFormat(uint32_t samplesPerSec, uint16_t bitsPerSample, uint16_t channels) {
  SetFormatSize(16);
  uint8_t* p = format_.get();
  uint16_t align = static_cast<uint16_t>(channels * (bitsPerSample / 8));
  PutLe16(p, WAVE_FORMAT_PCM);
  PutLe16(p + 2, channels);
  PutLe32(p + 4, samplesPerSec);
  PutLe32(p + 8, samplesPerSec * align);
  PutLe16(p + 12, align);
  PutLe16(p + 14, bitsPerSample);
}

TWaveFormat TWave::FormatInfo() const {
  // Fields beyond the end of a short record read as 0, and bytes after the first 16 are ignored.
  uint8_t b[16] = {};
  if (formatSize_) std::memcpy(b, format_.get(), static_cast<size_t>(std::min(formatSize_, 16)));
  TWaveFormat f;
  f.FormatTag = Le16(b);
  f.Channels = Le16(b + 2);
  f.SamplesPerSec = Le32(b + 4);
  f.AvgBytesPerSec = Le32(b + 8);
  f.BlockAlign = Le16(b + 12);
  f.BitsPerSample = Le16(b + 14);
  return f;
}

// ---------------------------------------------------------------------------------------
// TCustomWaveStream

// Read and Write always reach ReadWaveData/WriteWaveData, even for 0 bytes, so that a
// stream that is not open says so.
int64_t TCustomWaveStream::Read(void* buffer, int64_t count) {
  int32_t size = DataSize();
  // A negative size means that the end is not known, and then only the 32-bit limit applies. With
  // size 100 and position 90, a request for 50 bytes becomes 10.
  if (size >= 0) {
    if (position_ > size) position_ = size;
    count = std::min<int64_t>(count, size - position_);
  }
  count = std::clamp<int64_t>(count, 0, kInt32Max - position_);  // the position stays in 32 bits
  int32_t n = ReadWaveData(buffer, static_cast<int32_t>(count));
  position_ += n;
  return n;
}

int64_t TCustomWaveStream::Write(const void* buffer, int64_t count) {
  int32_t size = DataSize();
  if (size >= 0 && position_ > size) position_ = size;
  // Unlike Read, the count is not cut at the current size, so writing can extend the data.
  count = std::clamp<int64_t>(count, 0, kInt32Max - position_);
  int32_t n = WriteWaveData(buffer, static_cast<int32_t>(count));
  position_ += n;
  return n;
}

int64_t TCustomWaveStream::Seek(int64_t offset, TSeekOrigin origin) {
  int32_t size = DataSize();
  int64_t pos = origin == TSeekOrigin::soBeginning ? offset
                : origin == TSeekOrigin::soCurrent ? position_ + offset
                                                   : int64_t{size} + offset;
  // The position never leaves the data: with size 100, seeking to -30 from the end gives 70, and
  // seeking to 500 gives 100.
  int64_t hi = size >= 0 ? size : kInt32Max;
  position_ = static_cast<int32_t>(std::clamp<int64_t>(pos, 0, hi));
  return position_;
}

// ---------------------------------------------------------------------------------------
// TCustomWaveStream2

TCustomWaveStream2::~TCustomWaveStream2() {
  SetFormatSize(0);
}

void TCustomWaveStream2::SetFormatSize(int32_t size) {
  if (size < 0) size = 0;
  // Unlike TWave's method of this name it drops the old record; the new one is all zeros.
  format_ = size > 0 ? std::make_unique<uint8_t[]>(static_cast<size_t>(size)) : nullptr;
  formatSize_ = size;
}

// ---------------------------------------------------------------------------------------
// TWaveStream

TWaveStream::TWaveStream(TStream& stream) : start_(stream.Position()), stream_(&stream) {}

TWaveStream::~TWaveStream() {
  if (opened_ && !reading_) {
    try {
      Close();
    } catch (...) {
      // A destructor cannot report; WriteData closes explicitly to see the error.
    }
  }
}

void TWaveStream::Open(bool forWriting) {
  if (forWriting)
    OpenWrite();
  else
    OpenRead();
}

void TWaveStream::OpenRead() {
  if (opened_) throw EWaveStreamError(kAlreadyOpened);
  opened_ = true;
  reading_ = true;
  // start_ is where the stream stood at construction, so a payload may begin in the middle of a
  // larger stream.
  stream_->SetPosition(start_);
  if (stream_->Size() - start_ <= 0) return;  // an empty payload: no format, no data

  uint8_t head[12];
  stream_->ReadBuffer(head, sizeof head);
  if (Le32(head) != Tag("RIFF") || Le32(head + 8) != Tag("WAVE"))
    throw EWaveStreamError(kWaveInvalid);
  ReadChunks();
}

void TWaveStream::ReadChunks() {
  for (;;) {
    // Cleared on every round, so that bytes missing at the end of the stream read as 0.
    uint8_t chunk[8] = {};
    ReadUpTo(*stream_, chunk, sizeof chunk);
    uint32_t tag = Le32(chunk);
    if (tag == 0) break;  // the end of the payload, or its final zero byte
    auto length = static_cast<int32_t>(Le32(chunk + 4));
    // Lengths of 0x80000000 and above turn negative in the cast and are refused, which keeps the
    // later steps within 32 bits.
    if (length < 0) throw EWaveStreamError(kWaveInvalid);

    if (tag == Tag("fmt ")) {
      // Checked before the record is allocated, so a damaged length costs nothing.
      if (length > stream_->Size() - stream_->Position()) throw EReadError(msg::ReadError);
      SetFormatSize(length);
      stream_->ReadBuffer(Format(), length);
    } else if (tag == Tag("data")) {
      // Only the place and the stated length are noted; ReadWaveData fetches the samples later. A
      // further data chunk would replace these values.
      dataLength_ = length;
      dataStart_ = stream_->Position();
      stream_->Seek(length, TSeekOrigin::soCurrent);
    } else {
      stream_->Seek(length, TSeekOrigin::soCurrent);
    }

    // RIFF pads a chunk of odd length with a zero byte, but not every writer does. After 5 bytes a
    // following 0 is swallowed, while a letter already belongs to the next chunk name and is given
    // back.
    if (length & 1) {
      uint8_t pad;
      if (stream_->Read(&pad, 1) == 1 && pad != 0) stream_->Seek(-1, TSeekOrigin::soCurrent);
    }
  }
}

void TWaveStream::OpenWrite() {
  if (opened_) throw EWaveStreamError(kAlreadyOpened);
  if (FormatSize() == 0) throw EWaveStreamError(kFormatInvalid);
  opened_ = true;
  reading_ = false;
  stream_->SetPosition(start_);
  // Holds the place of the RIFF header until Close knows the size.
  uint8_t head[12] = {};
  stream_->WriteBuffer(head, sizeof head);
  WriteTagged(*stream_, "fmt ", static_cast<uint32_t>(FormatSize()));
  stream_->WriteBuffer(Format(), FormatSize());
  // Remembered so that Close can write this chunk header again with the real length in place of 0.
  dataHeaderPos_ = stream_->Position();
  WriteTagged(*stream_, "data", 0);
  dataStart_ = stream_->Position();
}

void TWaveStream::Close() {
  if (!opened_) return;
  // A 16-byte format and 100 data bytes make 12 + 24 + 8 + 100 = 144 bytes so far, so the RIFF
  // size is 144 + 1 - 8 = 137.
  if (!reading_) {
    // The RIFF size counts the final zero byte written last.
    int64_t riffSize = stream_->Size() - start_ + 1 - 8;
    stream_->SetPosition(start_);
    WriteTagged(*stream_, "RIFF", static_cast<uint32_t>(riffSize));
    stream_->WriteBuffer("WAVE", 4);
    stream_->SetPosition(dataHeaderPos_);
    // Must be asked before the final zero byte is written, because DataSize counts everything
    // behind dataStart_ while writing.
    WriteTagged(*stream_, "data", static_cast<uint32_t>(DataSize()));
    stream_->Seek(0, TSeekOrigin::soEnd);
    uint8_t zero = 0;
    stream_->WriteBuffer(&zero, 1);
  }
  opened_ = false;
}

int32_t TWaveStream::DataSize() {
  if (!opened_) return 0;
  if (reading_) return dataLength_;
  return static_cast<int32_t>(std::clamp<int64_t>(stream_->Size() - dataStart_, 0, kInt32Max));
}

int64_t TWaveStream::DataAvailable() {
  if (!opened_) return 0;
  // What the stream really holds: a chunk that states 1000 bytes with 600 behind its header gives
  // 600.
  int64_t behind = std::max<int64_t>(0, stream_->Size() - dataStart_);
  return reading_ ? std::min<int64_t>(dataLength_, behind) : behind;
}

int32_t TWaveStream::ReadWaveData(void* buffer, int32_t count) {
  if (!opened_) throw EWaveStreamError(kNotOpened);
  // Set on every call, since the stream beneath may have been moved in between. The caller
  // advances position_.
  stream_->SetPosition(dataStart_ + position_);
  return static_cast<int32_t>(ReadUpTo(*stream_, buffer, count));
}

int32_t TWaveStream::WriteWaveData(const void* buffer, int32_t count) {
  if (!opened_) throw EWaveStreamError(kNotOpened);
  // A stream opened for reading can be overwritten but not extended: with 100 data bytes and
  // position 90, at most 10 are written.
  if (reading_) count = std::max(0, std::min(count, dataLength_ - position_));
  if (count <= 0) return 0;
  stream_->SetPosition(dataStart_ + position_);
  return static_cast<int32_t>(stream_->Write(buffer, count));
}

}  // namespace vd

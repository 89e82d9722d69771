// Wave: wave sample data in memory (TWave) and the RIFF WAVE stream that reads and writes
// it (TWaveStream).
//
// A payload as this code writes it: "RIFF", size, "WAVE", a "fmt " chunk with the format
// record copied unchanged, a "data" chunk with the samples, and one zero byte. The reader
// walks chunks in any order, later "fmt " and "data" chunks replacing earlier ones.
//
// Damaged payloads never make the reader loop, move backwards or read past the payload:
// - a chunk length that is negative as a signed 32-bit value raises EWaveStreamError
//   "Wave is invalid";
// - a "fmt " chunk longer than what follows raises EReadError "Stream read error" before
//   anything is allocated for it; a "data" chunk longer than what follows makes TWave's
//   load raise "Stream read error" before it allocates the data;
// - after a chunk of odd length, one pad byte is skipped when it is zero (RIFF pads odd
//   chunks with a zero byte; a payload written without the pad, whose next chunk tag
//   starts right there, reads as well, since a tag never starts with a zero byte).
#pragma once

#include <cstdint>
#include <memory>

#include "valdrune/object/Classes.h"
#include "valdrune/object/Streams.h"

namespace vd {

// The standard wave format record (its first 16 bytes; the extended form adds a 16-bit
// extra size and extra bytes). Little-endian in the payload.
struct TWaveFormat {
  uint16_t FormatTag = 0;  // 1 = PCM
  uint16_t Channels = 0;
  uint32_t SamplesPerSec = 0;
  uint32_t AvgBytesPerSec = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 0;
};
inline constexpr uint16_t WAVE_FORMAT_PCM = 1;

// Sample data and its format record. Both blocks are owned.
class TWave : public TPersistent {
 public:
  VD_CLASS(TWave)

  // The data block grows and shrinks in blocks of this many bytes.
  static constexpr int32_t BlockSize = 8096;

  TWave() = default;
  ~TWave() override;
  TWave(const TWave&) = delete;
  TWave& operator=(const TWave&) = delete;

  // Frees the data and the format record; Size and FormatSize become 0.
  void Clear();
  // Sample data length in bytes; the capacity is reallocated (contents kept up to the
  // smaller length) only when the number of 8096-byte blocks changes. Negative counts as 0.
  void SetSize(int32_t n);
  // Reallocates the format record to exactly `n` bytes (contents kept up to the smaller
  // length). Negative counts as 0.
  void SetFormatSize(int32_t n);

  // Copies another TWave (data and format record). None clears this wave. Any other class
  // raises EConvertError "Cannot assign a %s to a %s".
  void CopyFrom(TPersistent* source) override;
  // Defines the binary property "WAVE" (ReadData/WriteData), always written.
  void DefineProperties(TFiler& filer) override;

  // Replaces this wave by the RIFF WAVE payload read from `stream` at its position.
  // Raises EWaveStreamError or EReadError (see the file comment) on a damaged payload;
  // the wave is then empty.
  virtual void ReadData(TStream& stream);
  // Writes the RIFF WAVE payload (29 + FormatSize + Size bytes) at `stream`'s position;
  // writes nothing when the format record or the data is empty.
  virtual void WriteData(TStream& stream) const;

  // Reads or writes a whole payload through a file (a convenience for tools).
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

  // Sets a 16-byte PCM format record; the data is left as it is.
  void SetPCMFormat(uint32_t samplesPerSec, uint16_t bitsPerSample, uint16_t channels);
  // The first 16 bytes of the format record, decoded; zeros where the record is shorter.
  TWaveFormat FormatInfo() const;

  uint8_t* Data() { return data_.get(); }
  const uint8_t* Data() const { return data_.get(); }
  int32_t Size() const { return size_; }
  // Bytes allocated for the data: a whole number of 8096-byte blocks.
  int64_t Capacity() const { return capacity_; }
  uint8_t* Format() { return format_.get(); }
  const uint8_t* Format() const { return format_.get(); }
  int32_t FormatSize() const { return formatSize_; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  std::unique_ptr<uint8_t[]> format_;
  int64_t capacity_ = 0;
  int32_t formatSize_ = 0;
  int32_t size_ = 0;
};

// A stream over the sample data of a wave: positions are relative to the first sample
// byte and clamp to 0..DataSize. Derived classes supply the sample access.
class TCustomWaveStream : public TStream {
 public:
  // Does nothing: the data length comes from the wave.
  void SetSize(int64_t) override {}
  // Reads from the position, never past DataSize (when DataSize is known).
  int64_t Read(void* buffer, int64_t count) override;
  // Writes at the position (pulled back to DataSize when it lies beyond).
  int64_t Write(const void* buffer, int64_t count) override;
  // From the beginning, the current position or DataSize; clamped to 0..DataSize.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  // The format record, or nullptr.
  virtual uint8_t* Format() = 0;
  virtual int32_t FormatSize() { return 0; }
  // Length of the sample data; -1 when it has no known length.
  virtual int32_t DataSize() { return -1; }
  virtual void SetFormatSize(int32_t size) = 0;

 protected:
  // Reads or writes sample bytes at the position; answer the count moved.
  virtual int32_t ReadWaveData(void*, int32_t) { return 0; }
  virtual int32_t WriteWaveData(const void*, int32_t) { return 0; }

  int32_t position_ = 0;
};

// A wave stream that owns a format record.
class TCustomWaveStream2 : public TCustomWaveStream {
 public:
  ~TCustomWaveStream2() override;
  uint8_t* Format() override { return format_.get(); }
  int32_t FormatSize() override { return formatSize_; }
  // Reallocates the format record to exactly `size` bytes (negative counts as 0).
  void SetFormatSize(int32_t size) override;

 private:
  std::unique_ptr<uint8_t[]> format_;
  int32_t formatSize_ = 0;
};

// The RIFF WAVE stream over an underlying stream (not owned), starting at that stream's
// position when the wave stream is made.
class TWaveStream : public TCustomWaveStream2 {
 public:
  explicit TWaveStream(TStream& stream);
  // Closes a stream opened for writing (which completes its headers).
  ~TWaveStream() override;
  TWaveStream(const TWaveStream&) = delete;
  TWaveStream& operator=(const TWaveStream&) = delete;

  // OpenWrite when `forWriting`, else OpenRead.
  void Open(bool forWriting);
  // Walks the chunks: takes the format record and finds the sample data. Raises
  // EWaveStreamError "Stream has already been opened" or "Wave is invalid", EReadError
  // "Stream read error" (see the file comment).
  void OpenRead();
  // Writes the headers around the format record set with SetFormatSize; sample data is
  // then written with Write. Raises EWaveStreamError "Stream has already been opened" or
  // "Format is invalid" (no format record).
  void OpenWrite();
  // Completes a stream opened for writing: RIFF size, data length, the final zero byte.
  void Close();

  // 0 while not open; when reading, the "data" chunk's length; when writing, the bytes
  // written after the data header.
  int32_t DataSize() override;
  // Sample bytes that actually follow the data start in the underlying stream (never
  // more than DataSize when reading).
  int64_t DataAvailable();

 protected:
  int32_t ReadWaveData(void* buffer, int32_t count) override;
  int32_t WriteWaveData(const void* buffer, int32_t count) override;

 private:
  void ReadChunks();

  int64_t dataStart_ = 0;
  int64_t dataHeaderPos_ = 0;
  bool opened_ = false;
  int64_t start_ = 0;
  bool reading_ = false;
  int32_t dataLength_ = 0;
  TStream* stream_;
};

}  // namespace vd

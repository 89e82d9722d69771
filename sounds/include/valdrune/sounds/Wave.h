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
  uint16_t FormatTag = 0;       // 1 = PCM
  uint16_t Channels = 0;        // 1 = mono, 2 = stereo
  uint32_t SamplesPerSec = 0;   // sample frames per second (Hz)
  uint32_t AvgBytesPerSec = 0;  // SamplesPerSec x BlockAlign for PCM
  uint16_t BlockAlign = 0;      // bytes per sample frame, all channels
  uint16_t BitsPerSample = 0;   // bits per sample of one channel (e.g. 8 or 16)
};
// The FormatTag of uncompressed PCM.
inline constexpr uint16_t WAVE_FORMAT_PCM = 1;

// Sample data and its format record. Both blocks are owned.
class TWave : public TPersistent {
 public:
  VD_CLASS(TWave)

  // The data block grows and shrinks in blocks of this many bytes.
  static constexpr int32_t BlockSize = 8096;

  // An empty wave: no data, no format record.
  TWave() = default;
  ~TWave() override;
  TWave(const TWave&) = delete;
  TWave& operator=(const TWave&) = delete;

  // Frees the data and the format record; Size and FormatSize become 0.
  void Clear();
  // Sample data length in bytes; bytes added are zeroed. The capacity is reallocated
  // (contents kept up to the smaller length) only when the number of 8096-byte blocks
  // changes. Negative counts as 0.
  void SetSize(int32_t n);
  // Reallocates the format record to exactly `n` bytes (contents kept up to the smaller
  // length). Negative counts as 0.
  void SetFormatSize(int32_t n);

  // Copies another TWave (data and format record). None clears this wave. Any other class
  // raises EConvertError "Cannot assign a %s to a %s" unless it can copy itself into a
  // wave.
  void CopyFrom(TPersistent* source) override;
  // Defines the binary property "WAVE" (ReadData/WriteData), always written (empty when
  // the wave is).
  void DefineProperties(TFiler& filer) override;

  // Replaces this wave by the RIFF WAVE payload read from `stream` at its position (an
  // empty rest of stream gives an empty wave). The RIFF size is not used: chunks are read up
  // to a zero tag or the stream's end. Raises EWaveStreamError "Wave is invalid" or
  // EReadError "Stream read error" (see the file comment) on a damaged payload; the wave is
  // then empty.
  virtual void ReadData(TStream& stream);
  // Writes the RIFF WAVE payload (29 + FormatSize + Size bytes) at `stream`'s position;
  // writes nothing when the format record or the data is empty. The lengths in the headers
  // come from the stream's size, so the stream must end at that position (as a new one
  // does). A failing stream raises EWriteError "Stream write error".
  virtual void WriteData(TStream& stream) const;

  // Reads or writes a whole payload through a file (a convenience for tools): ReadData from
  // the file (EFOpenError "Cannot open file %s"), WriteData to the file, created or emptied
  // (EFCreateError "Cannot create file %s"; an empty wave leaves an empty file).
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

  // Sets a 16-byte PCM format record (rate in Hz; BlockAlign = channels x bitsPerSample / 8,
  // rounded down; AvgBytesPerSec = rate x BlockAlign); the data is left as it is.
  void SetPCMFormat(uint32_t samplesPerSec, uint16_t bitsPerSample, uint16_t channels);
  // The first 16 bytes of the format record, decoded; zeros where the record is shorter.
  TWaveFormat FormatInfo() const;

  // The sample bytes, owned by the wave: Size() of them, nullptr when Size() is 0; valid
  // until the size changes. Size is in bytes, 0..2^31-1.
  uint8_t* Data() { return data_.get(); }
  const uint8_t* Data() const { return data_.get(); }
  int32_t Size() const { return size_; }
  // Bytes allocated for the data: a whole number of 8096-byte blocks.
  int64_t Capacity() const { return capacity_; }
  // The format record as stored (a wave format record, little-endian), owned by the wave:
  // FormatSize() bytes, nullptr when 0; valid until SetFormatSize or Clear.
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
  // Writes at the position (pulled back to DataSize when it lies beyond); answers the bytes
  // written.
  int64_t Write(const void* buffer, int64_t count) override;
  // From the beginning, the current position or DataSize; clamped to 0..DataSize
  // (0..2^31-1 when DataSize is unknown). Answers the new position.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  // The format record, FormatSize() bytes (0 in this base), or nullptr; owned by the stream.
  virtual uint8_t* Format() = 0;
  virtual int32_t FormatSize() { return 0; }
  // Length of the sample data in bytes; -1 when it has no known length.
  virtual int32_t DataSize() { return -1; }
  // Gives the format record `size` bytes, to be filled through Format() before writing.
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
  // Replaces the format record by `size` zero bytes (negative counts as 0; 0 frees it); the
  // old contents are not kept.
  void SetFormatSize(int32_t size) override;

 private:
  std::unique_ptr<uint8_t[]> format_;
  int32_t formatSize_ = 0;
};

// The RIFF WAVE stream over an underlying stream (not owned), starting at that stream's
// position when the wave stream is made.
class TWaveStream : public TCustomWaveStream2 {
 public:
  // Nothing is read or written until Open. Read and Write raise EWaveStreamError "Stream
  // not opend" while the wave stream is not open.
  explicit TWaveStream(TStream& stream);
  // Closes a stream opened for writing (which completes its headers); errors are lost
  // there, so call Close to see them.
  ~TWaveStream() override;
  TWaveStream(const TWaveStream&) = delete;
  TWaveStream& operator=(const TWaveStream&) = delete;

  // OpenWrite when `forWriting`, else OpenRead.
  void Open(bool forWriting);
  // Walks the chunks: takes the format record and finds the sample data (an empty rest of
  // stream opens with neither). Raises EWaveStreamError "Stream has already been opened",
  // or "Wave is invalid" (no "RIFF"/"WAVE" header, a negative chunk length), EReadError
  // "Stream read error" (a header shorter than 12 bytes; see the file comment). Write then
  // overwrites sample bytes in place, never past the data chunk.
  void OpenRead();
  // Writes the headers (the RIFF header and the data length stay zero until Close) and the
  // format record set with SetFormatSize; sample data is then written with Write. Raises
  // EWaveStreamError "Stream has already been opened" or "Format is invalid" (no format
  // record).
  void OpenWrite();
  // Completes a stream opened for writing: RIFF size, data length, the final zero byte
  // appended at the stream's end. Closes a reading stream as it is; not open: nothing.
  void Close();

  // 0 while not open; when reading, the "data" chunk's length (0 without one); when
  // writing, the bytes of the underlying stream after the data header.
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

// Streams: a byte-stream base with read, write, seek, position and size; a growable
// memory stream; a file stream with the sharing modes of the archive loaders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "valdrune/core/SysUtils.h"

namespace vd {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// Base of every stream. Positions and sizes are byte offsets.
class TStream {
 public:
  virtual ~TStream() = default;

  // Reads at most `count` bytes into `buffer`; answers how many were read (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes `count` bytes; answers how many were written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position; answers the new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  // Makes the stream `size` bytes long. The base refuses (EStreamError).
  virtual void SetSize(int64_t size);
  virtual int64_t Size();

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }

  // Reads exactly `count` bytes or raises EReadError "Stream read error".
  void ReadBuffer(void* buffer, int64_t count);
  // Writes exactly `count` bytes or raises EWriteError "Stream write error".
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies `count` bytes from `source` (all of it from its start when `count` is 0);
  // answers the number copied. A short source raises EReadError.
  int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream over a growable block of memory; the block is owned.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }

  uint8_t* Memory() { return data_.data(); }
  const std::vector<uint8_t>& Bytes() const { return data_; }
  void Clear();
  // Replaces the contents by the whole of `source`, position 0.
  void LoadFromStream(TStream& source);
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

// File open modes, combined with a sharing mode as the engine's loaders use them.
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;
inline constexpr uint16_t fmCreate = 0xFF00;

// A stream over a file. Opening fails with EFOpenError "Cannot open file %s" (creating
// with EFCreateError "Cannot create file %s"), the file name as given. Backslashes in
// the name are folder separators. Sharing modes are advisory locks (flock): a reader
// that denies writers holds a shared lock, a writer an exclusive one, taken without
// waiting, so a file that another stream writes cannot be opened for a deny-write read.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& fileName, uint16_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override;

  const std::string& FileName() const { return fileName_; }

 private:
  std::string fileName_;
  int fd_ = -1;
};

}  // namespace vd

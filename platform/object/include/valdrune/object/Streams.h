// Streams: a byte-stream base with read, write, seek, position and size; a growable
// memory stream; a file stream with the sharing modes of the archive loaders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "valdrune/core/SysUtils.h"

namespace vd {

// Where a Seek offset counts from: the start, the current position, the end.
enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// Base of every stream. Positions and sizes are byte offsets.
class TStream {
 public:
  virtual ~TStream() = default;

  // Reads at most `count` bytes into `buffer`; answers how many were read (0 at the end,
  // for a count <= 0, or when reading fails).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes at most `count` bytes from `buffer`; answers how many were written (0 for a
  // count <= 0 or when writing fails).
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position to `offset` bytes from `origin`; answers the new position. Past the
  // end is allowed; before the start is not (see each stream).
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  // Makes the stream `size` bytes long. The base refuses: EStreamError "Stream size cannot
  // be changed".
  virtual void SetSize(int64_t size);
  // The length in bytes; the base seeks to the end and back to find it.
  virtual int64_t Size();

  // The byte offset from the start; SetPosition seeks there from the start.
  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }

  // Reads exactly `count` bytes or raises EReadError "Stream read error" (also for a
  // negative count); the bytes read before a failure stay consumed.
  void ReadBuffer(void* buffer, int64_t count);
  // Writes exactly `count` bytes or raises EWriteError "Stream write error" (also for a
  // negative count).
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies `count` bytes from `source`'s position (all of it from its start when `count`
  // is 0) in 64 KiB blocks; answers the number copied (a negative count copies nothing and
  // answers 0). A short source raises EReadError "Stream read error", a failed
  // write EWriteError "Stream write error".
  int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream over a growable block of memory; the block is owned. Writing past the end grows
// it (a gap left by seeking beyond the end reads as zeros); seeking before the start stops
// at 0; SetSize (below 0: 0) pulls a position past the new end back to it.
class TMemoryStream : public TStream {
 public:
  // An empty stream, or one that takes over `bytes`; the position is 0.
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }

  // The Size() bytes of the block, owned by the stream; valid until the size changes (may
  // be nullptr when empty).
  uint8_t* Memory() { return data_.data(); }
  // The whole contents, whatever the position.
  const std::vector<uint8_t>& Bytes() const { return data_; }
  // Empties the stream and frees the block; the position is 0.
  void Clear();
  // Replaces the contents by the whole of `source`, read from its start (left at its end);
  // position 0. A short source raises EReadError "Stream read error", contents unchanged.
  void LoadFromStream(TStream& source);
  // Replaces the contents by the file's, opened fmOpenRead | fmShareDenyWrite (EFOpenError
  // "Cannot open file %s"); position 0.
  void LoadFromFile(const std::string& fileName);
  // Writes the whole contents to the file, created or emptied first (EFCreateError "Cannot
  // create file %s", EWriteError "Stream write error"); the position does not move.
  void SaveToFile(const std::string& fileName);

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

// TFileStream modes: an access mode or'ed with a sharing mode (TFileStream tells which lock
// each takes), or fmCreate.
inline constexpr uint16_t fmOpenRead = 0x0000;        // read only
inline constexpr uint16_t fmOpenWrite = 0x0001;       // write only, not emptied
inline constexpr uint16_t fmOpenReadWrite = 0x0002;   // read and write, not emptied
inline constexpr uint16_t fmShareExclusive = 0x0010;  // exclusive lock
inline constexpr uint16_t fmShareDenyWrite = 0x0020;  // shared lock for a read
inline constexpr uint16_t fmShareDenyRead = 0x0030;   // exclusive lock
inline constexpr uint16_t fmShareDenyNone = 0x0040;   // no lock for a read
// Creates or empties the file, for reading and writing, with an exclusive lock; a sharing
// mode or'ed with it changes nothing.
inline constexpr uint16_t fmCreate = 0xFF00;

// A stream over a file. Opening fails with EFOpenError "Cannot open file %s" (creating
// with EFCreateError "Cannot create file %s"), the file name as given. Backslashes in
// the name are folder separators. Sharing modes are advisory locks (flock), taken without
// waiting: a read that denies writers holds a shared lock; a write, a create, or a read
// with fmShareExclusive or fmShareDenyRead an exclusive one; any other read none. So a
// file that another stream writes cannot be opened for a deny-write read. Read and Write
// answer 0 on a failure; a Seek before the start leaves the position where it was.
class TFileStream : public TStream {
 public:
  // Opens `fileName` with an fmOpen... mode or'ed with an fmShare... mode, or fmCreate (a
  // new file gets mode 0644 less the umask); the position is 0. A folder, a missing file
  // or a lock held by another stream make it fail.
  TFileStream(const std::string& fileName, uint16_t mode);
  // Closes the file, which releases its lock.
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // Truncates or extends (with zeros) the file to `size` bytes (below 0: 0), pulling a
  // position past the new end back to it. A failure (a file opened read-only) raises
  // EStreamError "Stream write error".
  void SetSize(int64_t size) override;
  // The file's length in bytes (0 when the system cannot tell it).
  int64_t Size() override;

  // The name as given to the constructor, backslashes kept.
  const std::string& FileName() const { return fileName_; }

 private:
  std::string fileName_;
  int fd_ = -1;
};

// Reads the whole of `fileName` (backslashes are folder separators), which must be a
// regular file of at most `maxBytes` bytes: a folder, a FIFO, a device or a socket is
// refused without being read (and without waiting for a FIFO's writer), and so is a file
// larger than the cap, whether its size says so or it grows while being read. Raises
// EFOpenError "Cannot open file %s" with the system's reason added (": No such file or
// directory") when it cannot be opened or read, and with ": not a regular file" or ":
// larger than %d bytes" added for the two refusals.
std::vector<uint8_t> ReadRegularFile(const std::string& fileName, int64_t maxBytes);

}  // namespace vd

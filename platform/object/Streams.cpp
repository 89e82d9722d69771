#include "valdrune/object/Streams.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vd {

// ---------------------------------------------------------------------------------------
// TStream

void TStream::SetSize(int64_t) { throw EStreamError("Stream size cannot be changed"); }

// Finds the size by seeking to the end, then puts the position back where it was.
int64_t TStream::Size() {
  int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

// Accepts partial reads: for 10 bytes, Read may give 4 and then 6. A result of 0 or less before
// the count is met raises, with the bytes read so far already in `buffer`.
void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count < 0) throw EReadError(msg::ReadError);
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    int64_t n = Read(p, count);
    if (n <= 0) throw EReadError(msg::ReadError);
    p += n;
    count -= n;
  }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count < 0) throw EWriteError(msg::WriteError);
  auto* p = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    int64_t n = Write(p, count);
    if (n <= 0) throw EWriteError(msg::WriteError);
    p += n;
    count -= n;
  }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  if (count < 0) return 0;  // nothing to copy
  int64_t total = count;
  uint8_t buf[65536];
  while (count > 0) {
    int64_t n = std::min<int64_t>(count, sizeof buf);
    source.ReadBuffer(buf, n);
    WriteBuffer(buf, n);
    count -= n;
  }
  return total;
}

// ---------------------------------------------------------------------------------------
// TMemoryStream

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  int64_t size = Size();
  if (count <= 0 || pos_ >= size) return 0;
  int64_t n = std::min(count, size - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t end = pos_ + count;
  // Only growth resizes. Writing 2 bytes at position 10 of a 4-byte stream gives 12 bytes, with
  // bytes 4 to 9 set to zero.
  if (end > Size()) data_.resize(static_cast<size_t>(end));
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0
                 : origin == TSeekOrigin::soCurrent ? pos_
                                                    : Size();
  int64_t pos = base + offset;
  if (pos < 0) pos = 0;  // a memory stream cannot stand before its start
  // A position past the end is kept: reads there give 0 bytes, and a write fills the gap.
  pos_ = pos;
  return pos_;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) size = 0;
  data_.resize(static_cast<size_t>(size));
  if (pos_ > size) pos_ = size;
}

void TMemoryStream::Clear() {
  data_.clear();
  // clear() alone leaves the capacity allocated; this asks the vector to give it back.
  data_.shrink_to_fit();
  pos_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  int64_t size = source.Size();
  // Reading into a separate vector keeps the old contents and position if the source raises.
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  source.ReadBuffer(bytes.data(), size);
  data_ = std::move(bytes);
  pos_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
  TFileStream f(fileName, fmCreate);
  f.WriteBuffer(data_.data(), Size());
}

// ---------------------------------------------------------------------------------------
// TFileStream

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : fileName_(fileName) {
  std::string path = NativePath(fileName);
  bool create = (mode & fmCreate) == fmCreate;  // a sharing mode or'ed in changes nothing
  int access = mode & 0x3;
  int share = mode & 0xF0;
  int flags = O_CLOEXEC;
  if (create)
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  else
    flags |= access == fmOpenWrite ? O_WRONLY : access == fmOpenReadWrite ? O_RDWR : O_RDONLY;
  fd_ = ::open(path.c_str(), flags, 0644);
  if (fd_ >= 0) {
    struct stat st;
    if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  if (fd_ >= 0) {
    // Readers that deny writers share a lock; anyone who writes, or denies readers,
    // holds it alone. A conflicting holder makes the open fail instead of waiting.
    int lock = -1;
    if (create || access != fmOpenRead || share == fmShareExclusive || share == fmShareDenyRead)
      lock = LOCK_EX;
    else if (share == fmShareDenyWrite)
      lock = LOCK_SH;
    if (lock != -1 && ::flock(fd_, lock | LOCK_NB) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  if (fd_ < 0) {
    if (create) throw EFCreateError(Format(msg::FCreateError, {fileName}));
    throw EFOpenError(Format(msg::FOpenError, {fileName}));
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  ssize_t n;
  // A signal can interrupt the call before any byte is moved; that is no failure, so it is
  // repeated.
  do n = ::read(fd_, buffer, static_cast<size_t>(count));
  while (n < 0 && errno == EINTR);
  // An error is reported as 0 bytes, which ReadBuffer turns into EReadError.
  return n < 0 ? 0 : n;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  ssize_t n;
  do n = ::write(fd_, buffer, static_cast<size_t>(count));
  while (n < 0 && errno == EINTR);
  return n < 0 ? 0 : n;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
               : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                  : SEEK_END;
  off_t r = ::lseek(fd_, offset, whence);
  // A refused seek leaves the file position alone, so the current position is the answer.
  // TMemoryStream instead moves to 0 when the target is negative.
  if (r < 0) return ::lseek(fd_, 0, SEEK_CUR);
  return r;
}

void TFileStream::SetSize(int64_t size) {
  size = std::max<int64_t>(size, 0);
  if (::ftruncate(fd_, size) != 0) throw EStreamError(msg::WriteError);
  if (Position() > size) SetPosition(size);
}

// Asks the descriptor directly, so unlike the base version it does not move the file position.
int64_t TFileStream::Size() {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return 0;
  return st.st_size;
}

// ---------------------------------------------------------------------------------------
// Whole regular files

std::vector<uint8_t> ReadRegularFile(const std::string& fileName, int64_t maxBytes) {
  const std::string fail = Format(msg::FOpenError, {fileName});
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(NativePath(fileName).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw EFOpenError(fail + ": " + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) throw EFOpenError(fail);
  if (!S_ISREG(st.st_mode)) throw EFOpenError(fail + ": not a regular file");
  const std::string tooLarge = fail + Format(": larger than %d bytes", {maxBytes});
  if (st.st_size > maxBytes) throw EFOpenError(tooLarge);
  auto readSome = [&](uint8_t* into, size_t count) {
    ssize_t n;
    do n = ::read(fd, into, count);
    while (n < 0 && errno == EINTR);
    if (n < 0) throw EFOpenError(fail + ": " + std::strerror(errno));
    return static_cast<size_t>(n);
  };
  std::vector<uint8_t> out(static_cast<size_t>(st.st_size));
  size_t have = 0;
  for (;;) {
    if (have == out.size()) {
      // Full as the size said: one more byte shows a file that grew.
      uint8_t extra;
      if (readSome(&extra, 1) == 0) break;
      if (static_cast<int64_t>(have) >= maxBytes) throw EFOpenError(tooLarge);
      out.resize(std::min<size_t>(static_cast<size_t>(maxBytes), std::max<size_t>(have * 2, 4096)));
      out[have++] = extra;
      continue;
    }
    const size_t n = readSome(out.data() + have, out.size() - have);
    if (n == 0) break;
    have += n;
  }
  out.resize(have);
  return out;
}

}  // namespace vd

/*
 * Implements the exact-count helpers and the default size of the abstract stream, and three
 * concrete streams. A file stream owns a descriptor and lets the system keep its position. A
 * handle stream borrows a descriptor and counts its own position, so it also works on pipes. A
 * memory stream reads and writes a growable byte vector. The two file-backed streams share looping
 * helpers that retry interrupted system calls and split large transfers.
 */
#include "toolkit/core/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "palettra/toolkit/core/Exception.h"

// Count 0 never calls Read. On a short read, the bytes already read stay in Buffer when the
// exception is raised.
void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count == 0) return;
  // Write reports a short count, not why: the reason is the errno the failed
  // system call left (0 for streams that make none).
  errno = 0;
  if (Write(Buffer, Count) != Count) throw EWriteError(SWriteError, errno);
}

// Saves the position, seeks to the end to learn the size, then seeks back. The result is whatever
// Seek returned for the end.
int64_t TStream::Size() {
  const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const int64_t end = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return end;
}

namespace {

// A single read may return fewer bytes than asked, so this loops. Each call asks for at most 1
// GiB, so 3 GiB takes three calls. EINTR is retried, while end of file or any other error stops
// the loop with the count read so far.
int64_t ReadAll(int fd, void* Buffer, int64_t Count) {
  auto* p = static_cast<uint8_t*>(Buffer);
  int64_t done = 0;
  while (done < Count) {
    const ssize_t n = ::read(fd, p + done, size_t(std::min<int64_t>(Count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

// Same loop as ReadAll. A failing write leaves its errno for WriteBuffer to report.
int64_t WriteAll(int fd, const void* Buffer, int64_t Count) {
  const auto* p = static_cast<const uint8_t*>(Buffer);
  int64_t done = 0;
  while (done < Count) {
    const ssize_t n = ::write(fd, p + done, size_t(std::min<int64_t>(Count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int Whence(TSeekOrigin Origin) {
  switch (Origin) {
    case TSeekOrigin::soBeginning: return SEEK_SET;
    case TSeekOrigin::soCurrent: return SEEK_CUR;
    case TSeekOrigin::soEnd: return SEEK_END;
  }
  // Reached only for a value outside the enumeration.
  return SEEK_SET;
}

}  // namespace

TFileStream::TFileStream(const std::string& FileName, TFileMode Mode) : FFileName(FileName) {
  // O_CLOEXEC keeps the descriptor from being inherited across exec.
  int flags = O_CLOEXEC;
  switch (Mode) {
    case TFileMode::fmOpenRead: flags |= O_RDONLY; break;
    case TFileMode::fmCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case TFileMode::fmOpenReadWrite: flags |= O_RDWR; break;
  }
  do {
    FHandle = ::open(FileName.c_str(), flags, 0666);
  } while (FHandle < 0 && errno == EINTR);
  if (FHandle < 0) {
    // errno is saved before building strings, which could change it.
    const int error = errno;
    const std::string reason = std::strerror(error);
    if (Mode == TFileMode::fmCreate)
      throw EFCreateError("Cannot create file \"" + FileName + "\". " + reason, error);
    throw EFOpenError("Cannot open file \"" + FileName + "\". " + reason, error);
  }
  // A directory opens read-only without error, so it is refused here with EISDIR. fmCreate skips
  // the check because open already fails on a directory.
  if (Mode != TFileMode::fmCreate) {
    struct stat st {};
    if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(FHandle);
      throw EFOpenError("Cannot open file \"" + FileName + "\". " + std::strerror(EISDIR), EISDIR);
    }
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) { return Count <= 0 ? 0 : ReadAll(FHandle, Buffer, Count); }

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  return Count <= 0 ? 0 : WriteAll(FHandle, Buffer, Count);
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const off_t r = ::lseek(FHandle, off_t(Offset), Whence(Origin));
  return r < 0 ? -1 : int64_t(r);
}

// The position is counted here from the bytes actually transferred, because a pipe has none to ask
// for.
int64_t THandleStream::Read(void* Buffer, int64_t Count) {
  const int64_t n = Count <= 0 ? 0 : ReadAll(FHandle, Buffer, Count);
  FPosition += n;
  return n;
}

int64_t THandleStream::Write(const void* Buffer, int64_t Count) {
  const int64_t n = Count <= 0 ? 0 : WriteAll(FHandle, Buffer, Count);
  FPosition += n;
  return n;
}

// soEnd returns -1 because the size is unknown. Asking for the current position makes no system
// call. When lseek fails, a backward move returns -1, and a forward move reads and discards. For
// example, going from 0 to 10000 reads 4096, 4096 and then 1808 bytes. End of input stops early,
// so the returned position may fall short of the target.
int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t target = FPosition;
  if (Origin == TSeekOrigin::soBeginning) target = Offset;
  else if (Origin == TSeekOrigin::soCurrent) target = FPosition + Offset;
  else return -1;
  if (target == FPosition) return FPosition;
  const off_t r = ::lseek(FHandle, off_t(target), SEEK_SET);
  if (r >= 0) {
    FPosition = r;
    return FPosition;
  }
  if (target < FPosition) return -1;
  uint8_t scratch[4096];
  while (FPosition < target) {
    const int64_t want = std::min<int64_t>(target - FPosition, sizeof scratch);
    if (Read(scratch, want) != want) break;
  }
  return FPosition;
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  // The position may lie past the end after a Seek; that reads nothing.
  if (Count <= 0 || FPosition >= int64_t(FData.size())) return 0;
  const int64_t n = std::min<int64_t>(Count, int64_t(FData.size()) - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, size_t(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  // Writing past the end zero-fills the gap. Size 10, position 20, writing 5 gives size 25 with
  // bytes 10 to 19 zero.
  if (FPosition + Count > int64_t(FData.size())) FData.resize(size_t(FPosition + Count));
  std::memcpy(FData.data() + FPosition, Buffer, size_t(Count));
  FPosition += Count;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t base = 0;
  if (Origin == TSeekOrigin::soCurrent) base = FPosition;
  else if (Origin == TSeekOrigin::soEnd) base = int64_t(FData.size());
  const int64_t target = base + Offset;
  // Only a negative target is refused, and it leaves the position unchanged.
  if (target < 0) return -1;
  FPosition = target;
  return FPosition;
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  FData.resize(size_t(std::max<int64_t>(NewSize, 0)));
  // Keeps the position within the new size.
  FPosition = std::min<int64_t>(FPosition, int64_t(FData.size()));
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream f(FileName, TFileMode::fmOpenRead);
  const int64_t size = f.Size();
  // If Size returned -1, the negative value becomes an empty buffer. The contents are replaced
  // only after the whole read succeeds, so a failed load keeps the old data.
  std::vector<uint8_t> data(size_t(std::max<int64_t>(size, 0)));
  f.ReadBuffer(data.data(), int64_t(data.size()));
  FData = std::move(data);
  FPosition = 0;
}

void TMemoryStream::SaveToFile(const std::string& FileName) {
  TFileStream f(FileName, TFileMode::fmCreate);
  f.WriteBuffer(FData.data(), int64_t(FData.size()));
}

// A pass-through stream that counts the bytes moved and keeps the first bytes
// read. The library's reader normalises every header to 40 bytes and does not
// keep the file's size, so what the file itself said (header size, bit count)
// and how long it was are taken on the way in, without reading anything twice
// and without needing a seekable input (standard input is a pipe).
#pragma once

#include <cstdint>
#include <cstddef>

#include "toolkit/core/Stream.h"

class TObservedStream : public TStream {
 public:
  static constexpr size_t kKeptBytes = 32;

  // Inner stays the caller's and must outlive this stream.
  explicit TObservedStream(TStream& Inner) : FInner(Inner) {}

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return FInner.Size(); }

  // Bytes read and written through this stream, skipped ones included.
  int64_t BytesRead() const { return FBytesRead; }
  int64_t BytesWritten() const { return FBytesWritten; }
  // The first bytes of the stream as read from position 0: Kept() of them
  // are valid (fewer when the stream was shorter or was read from elsewhere).
  const uint8_t* Head() const { return FHead; }
  size_t Kept() const { return FKept; }

 private:
  TStream& FInner;
  int64_t FBytesRead = 0;
  int64_t FBytesWritten = 0;
  int64_t FPosition = 0;
  uint8_t FHead[kKeptBytes]{};
  size_t FKept = 0;
};

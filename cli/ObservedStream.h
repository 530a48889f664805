// A pass-through stream that counts the bytes moved: the reader does not keep
// the file's length, and standard input (a pipe) cannot be asked for it.
#pragma once

#include <cstdint>

#include "toolkit/core/Stream.h"

class TObservedStream : public TStream {
 public:
  // Inner stays the caller's and must outlive this stream.
  explicit TObservedStream(TStream& Inner) : FInner(Inner) {}

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return FInner.Size(); }

  // Bytes read and written through this stream, skipped ones included.
  int64_t BytesRead() const { return FBytesRead; }
  int64_t BytesWritten() const { return FBytesWritten; }

 private:
  TStream& FInner;
  int64_t FBytesRead = 0;
  int64_t FBytesWritten = 0;
  int64_t FPosition = 0;
};

/*
 * Forwards reads, writes and seeks to the inner stream while keeping its own position, so that
 * bytes moved, and bytes skipped by seeking forward, are counted without asking the inner stream
 * for its length.
 */
#include "cli/ObservedStream.h"

int64_t TObservedStream::Read(void* Buffer, int64_t Count) {
  const int64_t n = FInner.Read(Buffer, Count);
  if (n <= 0) return n;
  FPosition += n;
  FBytesRead += n;
  return n;
}

int64_t TObservedStream::Write(const void* Buffer, int64_t Count) {
  const int64_t n = FInner.Write(Buffer, Count);
  if (n > 0) {
    FPosition += n;
    FBytesWritten += n;
  }
  return n;
}

int64_t TObservedStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int64_t before = FPosition;
  const int64_t r = FInner.Seek(Offset, Origin);
  if (r < 0) return r;
  if (r > before) FBytesRead += r - before;
  FPosition = r;
  return r;
}

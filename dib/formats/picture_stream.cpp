// A picture from a stream: the first bytes decide the format. BMP is read
// from the stream as it goes (its reader needs no more than it reads), with
// the bytes already taken handed back in front; every other library wants
// the whole file in memory, so the rest of the stream is read into a buffer.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "dib/LuFileMap.h"
#include "dib/bmp/bmp_io.h"
#include "dib/convert/uninitialized_vector.h"
#include "dib/formats/picture_record.h"
#include "palettra/LuPicture.h"
#include "palettra/toolkit/core/Exception.h"
#include "toolkit/core/Stream.h"

namespace {

// The stream with bytes already read from it put back in front. Seeks go
// forward only (what the BMP reader does); the position is the inner one
// less what is still held.
class TPrefixedStream : public TStream {
 public:
  TPrefixedStream(TStream& Inner, const uint8_t* Head, size_t Count) : FInner(Inner), FHead(Head), FCount(Count) {}

  int64_t Read(void* Buffer, int64_t Count) override {
    const size_t held = std::min<size_t>(FCount - FUsed, size_t(std::max<int64_t>(Count, 0)));
    std::memcpy(Buffer, FHead + FUsed, held);
    FUsed += held;
    if (int64_t(held) == Count) return Count;
    const int64_t n = FInner.Read(static_cast<uint8_t*>(Buffer) + held, Count - int64_t(held));
    return n < 0 ? (held > 0 ? int64_t(held) : n) : int64_t(held) + n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    if (Origin == TSeekOrigin::soCurrent && Offset >= 0) {
      const size_t held = std::min<size_t>(FCount - FUsed, size_t(Offset));
      FUsed += held;
      const int64_t inner = FInner.Seek(Offset - int64_t(held), TSeekOrigin::soCurrent);
      return inner < 0 ? inner : inner - int64_t(FCount - FUsed);
    }
    FUsed = FCount;
    return FInner.Seek(Offset, Origin);
  }
  int64_t Size() override { return FInner.Size(); }

 private:
  TStream& FInner;
  const uint8_t* FHead;
  size_t FCount;
  size_t FUsed = 0;
};

// Up to Count bytes, fewer only at the end of the stream. A stream that
// fails (standard input a folder, an I/O error) raises EReadError with the
// system's reason rather than passing for an empty or short file.
size_t ReadSome(TStream* Stream, uint8_t* Buffer, size_t Count) {
  size_t got = 0;
  while (got < Count) {
    errno = 0;
    const int64_t n = Stream->Read(Buffer + got, int64_t(Count - got));
    if (n > 0) got += size_t(n);
    if (n > 0 && got < Count) continue;
    if (errno != 0 && errno != EINTR && errno != EAGAIN) throw EReadError(SReadError, errno);
    break;
  }
  return got;
}

// The rest of the stream after Head, refused once it is longer than Limit
// bytes in all (0: no bound). Room is made ahead of each read without
// zeroing it: the read writes it at once (a 15 MB PNG's zeroing took as
// long as reading it).
TUninitializedVector<uint8_t> ReadRest(TStream* Stream, const uint8_t* Head, size_t Count, const TLuLoadOptions& Options) {
  const int64_t limit = PictureInputLimit(Options.MaxPixels);
  TUninitializedVector<uint8_t> bytes(Head, Head + Count);
  const int64_t size = Stream->Size();
  const int64_t position = size >= 0 ? Stream->Position() : -1;
  size_t chunk = size_t(1) << 20;
  if (size >= 0 && position >= 0 && size > position) {
    if (limit > 0 && size - position > limit - int64_t(Count)) throw ELuDIBInputTooLong(limit, Options.MaxPixels);
    bytes.reserve(Count + size_t(size - position));
    chunk = size_t(size - position) + 1;
  }
  for (;;) {
    const size_t at = bytes.size();
    if (limit > 0 && int64_t(at) > limit) throw ELuDIBInputTooLong(limit, Options.MaxPixels);
    if (limit > 0) chunk = std::min<size_t>(chunk, size_t(limit - int64_t(at)) + 1);
    bytes.resize(at + chunk);
    const size_t got = ReadSome(Stream, bytes.data() + at, chunk);
    bytes.resize(at + got);
    if (got < chunk) break;
    chunk = std::max<size_t>(chunk, size_t(1) << 20);
  }
  return bytes;
}

}  // namespace

TLuDIBData ReadPicture(TStream* Stream, const TLuLoadOptions& Options, TLuPictureDescription* Description,
                       TLuBmpFacts* Facts) {
  uint8_t head[kPictureSignatureBytes];
  const size_t count = ReadSome(Stream, head, sizeof head);
  const TLuPictureFormat format = PictureFormatOf(head, count);
  if (format == TLuPictureFormat::Bmp) {
    TPrefixedStream replay(*Stream, head, count);
    TLuDIBData data = ReadBmp(&replay, Options, Facts);
    TLuRecordGuard guard(data);
    if (Options.KeepAlpha) DropOpaqueAlpha(data);
    if (Description != nullptr) *Description = TLuPictureDescription{TLuPictureFormat::Bmp, {}, {}};
    guard.Dismiss();
    return data;
  }
  if (format == TLuPictureFormat::Unknown) throw ELuDIBInvalidDIBFile(kUnknownPictureMessage);
  const TUninitializedVector<uint8_t> bytes = ReadRest(Stream, head, count, Options);
  return DecodePicture(bytes.data(), bytes.size(), Options, Description);
}

// The storage of one image. Reading, writing and converting are free
// functions over the record (bmp/, convert/); the storage only commits what
// they return, so a failure leaves the image it held.
#include "palettra/LuInternalDIB.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "dib/LuFileMap.h"
#include "dib/bmp/bmp_io.h"
#include "dib/convert/dispatcher.h"
#include "dib/messages.h"
#include "toolkit/core/GdiObject.h"
#include "toolkit/core/GlobalMemory.h"

// Starts every storage as a valid 1×1, 8-bit image, so Data and Width/Height are always filled.
TLuInternalDIB::TLuInternalDIB() { CreateDIB(1, 1, 8, 2); }

TLuInternalDIB::~TLuInternalDIB() {
  // A destructor must not throw, so any failure while releasing the block or palette is swallowed.
  try {
    ReleaseResources();
  } catch (...) {
  }
}

void TLuInternalDIB::CreateDIB(int32_t AWidth, int32_t AHeight, int32_t BitCount, int32_t ColorCount) {
  const bool depthOk = IsStoredBitCount(BitCount);
  // A height of -2^31 has no magnitude, and blocks are sized in 32 bits.
  const int64_t size = depthOk && AWidth > 0 && AHeight != 0 && AHeight != INT32_MIN
                           ? UncompressedSize(AWidth, AHeight, BitCount)
                           : 0;
  // ColorCount must be 0..256 to fit Colors, and the block must fit a 32-bit size, or nothing
  // changes and the call throws.
  if (!depthOk || AWidth <= 0 || AHeight == 0 || ColorCount < 0 || ColorCount > 256 || size <= 0 ||
      size > INT32_MAX)
    throw ELuDIBInvalidDIBPara(msg::kCreateDIB);

  TLuPixelBlock block(static_cast<int32_t>(size));
  TLuDIBData blank{};
  BITMAPINFOHEADER& h = blank.Header;
  h.biSize = 40;
  h.biWidth = AWidth;
  h.biHeight = AHeight;
  h.biPlanes = 1;
  h.biClrUsed = DWORD(ColorCount);
  Data = block.Commit(blank, BitCount, BI_RGB, 0);
  PaletteHandle = nullptr;
  Width = AWidth;
  // Height holds the magnitude, and the header keeps the sign: -100 (top-down) gives Height 100
  // with biHeight -100.
  Height = AHeight < 0 ? -AHeight : AHeight;
  PaletteChanged = 1;
}

void TLuInternalDIB::ReleaseResources() {
  // The record's fields are cleared before ReleaseFileMap runs, so if it throws, a second release
  // (such as the destructor's) finds nothing to free again.
  if (Data.Bits != nullptr) {
    void* bits = Data.Bits;
    HANDLE handle = Data.MapHandle;
    Data.BitsSize = 0;
    Data.MapHandle = nullptr;
    Data.Bits = nullptr;
    ReleaseFileMap(handle, bits);
  }
  if (PaletteHandle != nullptr) {
    DeleteObject(PaletteHandle);
    PaletteHandle = nullptr;
  }
}

void TLuInternalDIB::UpdatePalette() {
  // The palette belongs to this storage alone; the cached GDI palette is dropped and
  // PaletteChanged set, so a new one must be made from Colors.
  DIBAssert(RefCount == 1, msg::kSharedStorage);
  if (PaletteHandle != nullptr) {
    DeleteObject(PaletteHandle);
    PaletteHandle = nullptr;
  }
  PaletteChanged = 1;
}

void TLuInternalDIB::Commit(const TLuDIBData& NewData) {
  DIBAssert(RefCount == 1, msg::kSharedStorage);
  // The old block is released before the new record is taken, and PaletteAlpha is reset because it
  // described the old colour table.
  ReleaseResources();
  Data = NewData;
  PaletteAlpha.reset();
  Width = Data.Header.biWidth;
  Height = AbsHeight(Data);
  UpdatePalette();
}

TLuPixelFormat TLuInternalDIB::GetPixelFormat() const { return PixelFormatOf(Data); }

void TLuInternalDIB::SetPixelsFormat(TLuPixelFormat PixelFormat, TLuConvertMode ConvertMode, COLORREF MaskColor,
                                     const TLuProgressProc& Progress, const TLuConvertOptions& Options) {
  std::array<uint8_t, 256> alpha;
  // Taken before converting, because the conversion replaces Data; only a 32-bit source has alpha
  // to carry into a palette.
  const bool fromAlpha = PixelFormatOf(Data) == lpf32Bit;
  TLuDIBData converted =
      ConvertPixelFormat(Data, PixelFormat, ConvertMode, MaskColor, Progress, Options, alpha.data());
  // Palette alpha is kept only when the result is a palette depth (8 bits or fewer).
  CommitGuarded(converted);
  if (fromAlpha && Data.Header.biBitCount <= 8) PaletteAlpha = alpha;
}

void TLuInternalDIB::LoadFromStream(TStream* Stream) { LoadFromStream(Stream, TLuLoadOptions{}); }

void TLuInternalDIB::LoadFromStream(TStream* Stream, const TLuLoadOptions& Options, TLuBmpFacts* Facts) {
  TLuDIBData loaded = ReadBmp(Stream, Options, Facts);
  CommitGuarded(loaded);
}

void TLuInternalDIB::SaveToStream(TStream* Stream) const { WriteBmp(Data, Stream); }

void TLuInternalDIB::LoadFromClipboardFormat(HGLOBAL Mem, const TLuLoadOptions& Options) {
  // The lock holds the block for the read; the block stays the caller's.
  const TGlobalLock lock(Mem);
  TLuDIBData loaded = ReadPackedDib(lock.Memory(), int64_t(lock.Size()), Options);
  CommitGuarded(loaded);
}

// Mem receives a new global block that the caller owns.
void TLuInternalDIB::SaveToClipboardFormat(HGLOBAL& Mem) const { Mem = WritePackedDib(Data); }

void TLuInternalDIB::CommitGuarded(TLuDIBData& NewData) {
  // If Commit throws, the guard releases the new record's block; after Dismiss the storage owns
  // it.
  TLuRecordGuard guard(NewData);
  Commit(NewData);
  guard.Dismiss();
}

HPALETTE GetPaletteFromDIBInfos(const TLuDIBData& Data) {
  // At most 256 entries are used; an image with no colour table (biClrUsed 0) gets no palette and
  // a null result.
  const DWORD n = std::min<DWORD>(Data.Header.biClrUsed, 256);
  if (n == 0) return nullptr;
  auto description = std::make_unique<LOGPALETTE>();
  // 0x300 is the version number a LOGPALETTE must carry.
  description->palVersion = 0x300;
  description->palNumEntries = WORD(n);
  for (DWORD i = 0; i < n; ++i)
    description->palPalEntry[i] = PALETTEENTRY{Data.Colors[i].rgbRed, Data.Colors[i].rgbGreen,
                                               Data.Colors[i].rgbBlue, 0};
  HPALETTE palette = CreatePalette(description.get());
  if (palette == nullptr) throw EOutOfResources("GetPaletteFromDIBInfos: Cannot Make Palette");
  return palette;
}

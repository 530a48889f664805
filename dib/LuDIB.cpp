// TLuDIB: the graphic object over shared, copy-on-write storage, with its
// setters, palettes, assignment both ways (another TLuDIB, a TBitmap), its
// stream operations, and the library's start-up and shutdown.
//
// Design record.
// - Assignment between TLuDIB objects shares the storage and counts a
//   reference: the picture container copies a graphic on every assignment,
//   so a pixel copy here would copy whole images on every display.
// - Everything that edits the image in place first calls UniqueDIB; everything
//   that replaces it builds the new storage before giving up the old one
//   (geometry setters, bitmap assignment) so a failure leaves the old image,
//   except the loaders, which give up the old image first so that a failed
//   load leaves the default 1 x 1 image the program reads as "nothing loaded".
//   Even the loaders build their fresh default storage before releasing, so
//   the object never holds no storage.
// - Start-up registers TLuDIB with TPicture from a static object in this file,
//   the one that defines TLuDIB's constructor, so it is linked into every
//   program that creates a TLuDIB.
#include "palettra/LuDIB.h"

#include "dib/LuFileMap.h"

#include <cstring>
#include <memory>
#include <new>

#include "palettra/LuConversion.h"
#include "dib/LuDrawModeGuard.h"
#include "dib/convert/halftone.h"
#include "dib/messages.h"
#include "toolkit/core/AtomicFile.h"
#include "toolkit/core/Bitmap.h"
#include "toolkit/core/Gdi.h"
#include "toolkit/core/GdiObject.h"
#include "toolkit/core/Stream.h"

namespace {

// Both palettes are created on first use, shared by every TLuDIB, and deleted only by the shutdown
// in ~TLuDIBUnit.
HPALETTE gHalftonePalette = nullptr;
HPALETTE gMonoPalette = nullptr;

// Builds a fixed GDI palette from N table colours, reordering each RGBQUAD's blue-green-red bytes
// into a PALETTEENTRY's red-green-blue order.
template <size_t N>
HPALETTE MakeFixedPalette(const std::array<RGBQUAD, N>& Colors) {
  HPALETTE palette = nullptr;
  try {
    auto description = std::make_unique<LOGPALETTE>();
    description->palVersion = 0x300;
    description->palNumEntries = WORD(N);
    for (size_t i = 0; i < N; ++i)
      description->palPalEntry[i] = PALETTEENTRY{Colors[i].rgbRed, Colors[i].rgbGreen, Colors[i].rgbBlue, 0};
    palette = CreatePalette(description.get());
  } catch (const std::bad_alloc&) {
    palette = nullptr;
  }
  // An allocation failure and a failed CreatePalette end in the same EOutOfResources, so a caller
  // sees one failure either way.
  if (palette == nullptr) throw EOutOfResources("TLuDIB.GetPalette: Cannot Make Palette(1)");
  return palette;
}

// The unit's start-up and shutdown.
struct TLuDIBUnit {
  // Runs at static start-up, registering TLuDIB for the CF_DIB clipboard format and the "dib" file
  // extension.
  TLuDIBUnit() {
    TPicture::RegisterClipboardFormat(CF_DIB, &TLuDIB::ClassInfo);
    TPicture::RegisterFileFormat("dib", "Device Independent Bitmap", &TLuDIB::ClassInfo);
  }
  // The handles are cleared after deletion so the null checks in HalftonePalette and MonoPalette
  // never see a deleted handle.
  ~TLuDIBUnit() {
    if (gHalftonePalette != nullptr) DeleteObject(gHalftonePalette);
    if (gMonoPalette != nullptr) DeleteObject(gMonoPalette);
    gHalftonePalette = nullptr;
    gMonoPalette = nullptr;
    TPicture::UnregisterGraphicClass(&TLuDIB::ClassInfo);
  }
};
// Its constructor and destructor give the unit its start-up and shutdown.
const TLuDIBUnit gUnit;

// The pixel format a TBitmap takes for an image's format.
TPixelFormat BitmapFormatFor(TLuPixelFormat Format) {
  switch (BitCountOf(Format)) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    default: return pf24bit;
  }
}

// The screen's context for the duration of a scope.
class TScreenDC {
 public:
  TScreenDC() : FDC(GetDC(nullptr)) {}
  ~TScreenDC() { ReleaseDC(nullptr, FDC); }
  TScreenDC(const TScreenDC&) = delete;
  TScreenDC& operator=(const TScreenDC&) = delete;
  HDC Handle() const { return FDC; }

 private:
  HDC FDC;
};

}  // namespace

// The name and factory that the registrations hand to TPicture; the factory makes a TLuDIB holding
// the default image.
const TGraphicClassInfo TLuDIB::ClassInfo = {"TLuDIB", []() -> TGraphic* { return new TLuDIB; }};

// If MakeFixedPalette throws, the global stays null, so the next call tries again.
HPALETTE HalftonePalette() {
  if (gHalftonePalette == nullptr) gHalftonePalette = MakeFixedPalette(kHalftonePalette);
  return gHalftonePalette;
}

HPALETTE MonoPalette() {
  if (gMonoPalette == nullptr) gMonoPalette = MakeFixedPalette(kHalftoneMonoPalette);
  return gMonoPalette;
}

// UpdatePaletteModified moves any pending PaletteChanged flag of the new storage into this
// object's PaletteModified.
TLuDIB::TLuDIB() {
  InternalDIB = new TLuInternalDIB;
  UpdatePaletteModified();
}

TLuDIB::~TLuDIB() {
  if (InternalDIB != nullptr) ReleaseInternalDIB();
}

// Drops this object's share; only the last holder deletes the storage. With two holders the count
// goes from 2 to 1 and the other keeps it. InternalDIB is always left null, so the caller must
// install storage next.
void TLuDIB::ReleaseInternalDIB() {
  DIBAssert(InternalDIB != nullptr, "TLUDIB.ReleaseInternalDIB: InternalDIB should not be Nil");
  if (--InternalDIB->RefCount == 0) delete InternalDIB;
  InternalDIB = nullptr;
}

// Copy-on-write: a sole owner returns at once; otherwise the copy is built fully in a unique_ptr
// before the shared storage is released, so a failed GetFileMap leaves this object on the shared
// image.
void TLuDIB::UniqueDIB() {
  DIBAssert(InternalDIB != nullptr, "TLuDIB.UniqueDIB: InternalDIB Should not be Nil");
  if (InternalDIB->RefCount == 1) return;
  auto copy = std::make_unique<TLuInternalDIB>();
  copy->ReleaseResources();
  copy->Width = InternalDIB->Width;
  copy->Height = InternalDIB->Height;
  copy->Data = InternalDIB->Data;
  copy->PaletteAlpha = InternalDIB->PaletteAlpha;
  // The copied record still points at the shared block; clearing the pointers lets GetFileMap
  // install a private block, into which the pixels are then copied.
  copy->Data.Bits = nullptr;
  copy->Data.MapHandle = nullptr;
  GetFileMap(copy->Data.BitsSize, copy->Data.MapHandle, copy->Data.Bits);
  std::memcpy(copy->Data.Bits, InternalDIB->Data.Bits, size_t(copy->Data.BitsSize));
  // Marking the palette changed makes UpdatePaletteModified set PaletteModified for the new
  // private storage.
  copy->PaletteChanged = 1;
  ReleaseInternalDIB();
  InternalDIB = copy.release();
  UpdatePaletteModified();
}

// The flag lives in the storage, so it may be consumed only by a sole owner, which the assertion
// requires.
void TLuDIB::UpdatePaletteModified() {
  DIBAssert(InternalDIB->RefCount == 1, "TLuDIB.UpdatePaletteModified RefCount Must be 1");
  if (InternalDIB->PaletteChanged == 1) {
    InternalDIB->PaletteChanged = 0;
    PaletteModified = true;
  }
}

// The default storage is made before the old one is released, so an allocation failure keeps the
// old image and the object never holds no storage.
void TLuDIB::TakeFreshStorage() {
  auto fresh = std::make_unique<TLuInternalDIB>();
  ReleaseInternalDIB();
  InternalDIB = fresh.release();
}

// Always false: the object always holds storage, at least the default image.
bool TLuDIB::GetEmpty() {
  DIBAssert(InternalDIB != nullptr, "TLuDIB.GetEmpty: InternalDIB Should not be Nil");
  return false;
}

int32_t TLuDIB::GetWidth() {
  DIBAssert(InternalDIB != nullptr, "TLuDIB.GetWidth: InternalDIB Should not be Nil");
  return InternalDIB->Width;
}

int32_t TLuDIB::GetHeight() {
  DIBAssert(InternalDIB != nullptr, "TLuDIB.GetHeight: InternalDIB Should not be Nil");
  return InternalDIB->Height;
}

int32_t TLuDIB::GetBitCount() {
  DIBAssert(InternalDIB != nullptr, "TLuDIB.GetBitCount: InternalDIB Should not be Nil");
  return InternalDIB->Data.Header.biBitCount;
}

TLuPixelFormat TLuDIB::GetPixelFormat() {
  DIBAssert(InternalDIB != nullptr, "TLuDIB.GetPixelFormat: InternalDIB Should not be Nil");
  return InternalDIB->GetPixelFormat();
}

// The new blank image is built completely before the old one is released, so a CreateDIB failure
// keeps the old image; no pixels are carried over.
void TLuDIB::ReplaceWithBlank(int32_t AWidth, int32_t AHeight, int32_t BitCount, int32_t ColorCount) {
  auto fresh = std::make_unique<TLuInternalDIB>();
  fresh->ReleaseResources();
  fresh->CreateDIB(AWidth, AHeight, BitCount, ColorCount);
  ReleaseInternalDIB();
  InternalDIB = fresh.release();
  UpdatePaletteModified();
  Changed(this);
}

// Any change of width discards the pixels and keeps the bit count and colour count.
void TLuDIB::SetWidth(int32_t Value) {
  DIBAssert(InternalDIB != nullptr, "TLuDIB.SetWidth: InternalDIB Should not be Nil");
  if (Value <= 0) throw ELuDIBInvalidDIBPara(msg::kInvalidWidth);
  if (Value == InternalDIB->Width) return;
  const auto& h = InternalDIB->Data.Header;
  ReplaceWithBlank(Value, InternalDIB->Height, h.biBitCount, int32_t(h.biClrUsed));
}

// Only zero is refused, so a negative height such as -10 is accepted as a top-down image.
void TLuDIB::SetHeight(int32_t Value) {
  DIBAssert(InternalDIB != nullptr, "TLuDIB.SetWidth: InternalDIB Should not be Nil");
  if (Value == 0) throw ELuDIBInvalidDIBPara(msg::kInvalidHeight);
  if (Value == InternalDIB->Height) return;
  const auto& h = InternalDIB->Data.Header;
  ReplaceWithBlank(InternalDIB->Width, Value, h.biBitCount, int32_t(h.biClrUsed));
}

// Only 1, 4, 8 and 24 are accepted; the colour count is reset to the full count for the new depth.
void TLuDIB::SetBitCount(int32_t Value) {
  DIBAssert(InternalDIB != nullptr, "TLuDIB.SetBitCount: InternalDIB Should not be Nil");
  if (Value != 1 && Value != 4 && Value != 8 && Value != 24)
    throw ELuDIBInvalidDIBPara(msg::kInvalidBitCount);
  if (Value == InternalDIB->Data.Header.biBitCount) return;
  ReplaceWithBlank(InternalDIB->Width, InternalDIB->Height, Value, ColorsForBitCount(Value));
}

// In either halftone mode the shared palette is returned and is not owned by this image; otherwise
// the palette is built from the table on first request and cached, and an image without a table
// gets null.
HPALETTE TLuDIB::GetPalette() {
  DIBAssert(InternalDIB != nullptr, "TLuDIB.GetPalette: InternalDIB Should not be Nil");
  if (DrawMode == ldmHalftone) return HalftonePalette();
  if (DrawMode == ldmHalftoneBW) return MonoPalette();
  if (InternalDIB->PaletteHandle == nullptr && InternalDIB->Data.Header.biClrUsed != 0)
    InternalDIB->PaletteHandle = GetPaletteFromDIBInfos(InternalDIB->Data);
  return InternalDIB->PaletteHandle;
}

void TLuDIB::SetPalette(HPALETTE Value) {
  DIBAssert(InternalDIB != nullptr, "TLuDIB.SetPalette: InternalDIB Should not be Nil");
  // The table is edited in place, so the storage is made private first.
  UniqueDIB();
  InternalDIB->PaletteAlpha.reset();  // the entries' alpha belonged to the old colours
  TLuDIBData& data = InternalDIB->Data;
  if (Value == nullptr) {
    data.Header.biClrUsed = 0;
  } else {
    PALETTEENTRY entries[256];
    // At most 256 entries are taken; a handle that yields none is refused.
    const UINT n = GetPaletteEntries(Value, 0, 256, entries);
    if (n == 0) throw ELuDIBInvalidPalette(msg::kInvalidPalette);
    data.Header.biClrUsed = n;
    for (UINT i = 0; i < n; ++i) data.Colors[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
  }
  // The cached palette describes the old table; keeping it would have
  // GetPalette report colours the image no longer has.
  if (InternalDIB->PaletteHandle != nullptr && InternalDIB->PaletteHandle != Value)
    DeleteObject(InternalDIB->PaletteHandle);
  // The passed handle becomes the storage's cached palette, so later GetPalette calls return it.
  InternalDIB->PaletteHandle = Value;
  UpdatePaletteModified();
  Changed(this);
}

// A null source resets to the default image; another TLuDIB shares its storage; a TBitmap is
// converted; anything else goes to TLuGraphic.
void TLuDIB::Assign(TPersistent* Source) {
  DIBAssert(InternalDIB != nullptr, "TLuDIB.Assign: InternalDIB Should not be Nil");
  if (Source == nullptr) {
    TakeFreshStorage();
    UpdatePaletteModified();
    return;
  }
  if (auto* other = dynamic_cast<TLuDIB*>(Source)) {
    if (other == this) return;
    // The adopted storage is counted before this object's own share is released.
    ++other->InternalDIB->RefCount;
    ReleaseInternalDIB();
    InternalDIB = other->InternalDIB;
    MaskColor = other->MaskColor;
    ConvertMode = other->ConvertMode;
    ConvertOptions = other->ConvertOptions;
    DrawMode = other->DrawMode;
    // Set directly, because UpdatePaletteModified asserts a sole owner and this storage is now
    // shared.
    PaletteModified = true;
    return;
  }
  if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
    AssignBitmap(bitmap);
    return;
  }
  TLuGraphic::Assign(Source);
}

void TLuDIB::AssignBitmap(TBitmap* Bitmap) {
  BITMAP description{};
  GetObject(Bitmap->Handle(), sizeof description, &description);
  auto fresh = std::make_unique<TLuInternalDIB>();
  fresh->ReleaseResources();
  // 16- and 32-bit bitmaps are read as 24 bits, so GetDIBits converts them.
  int32_t bitCount = description.bmPlanes * description.bmBitsPixel;
  if (bitCount == 16 || bitCount == 32) bitCount = 24;
  fresh->CreateDIB(description.bmWidth, description.bmHeight, bitCount, 0);
  {
    TScreenDC screen;
    HPALETTE palette = Bitmap->GetPalette();
    // The bitmap's palette is selected and realized on the screen context so GetDIBits maps
    // colours through it; the displaced palette is restored afterwards.
    HPALETTE displaced = palette != nullptr ? SelectPalette(screen.Handle(), palette, true) : nullptr;
    if (palette != nullptr) RealizePalette(screen.Handle());
    TLuDIBData& data = fresh->Data;
    GetDIBits(screen.Handle(), Bitmap->Handle(), 0, UINT(fresh->Height), data.Bits, size_t(data.BitsSize), data.Info(),
              DIB_RGB_COLORS);
    if (displaced != nullptr) SelectPalette(screen.Handle(), displaced, true);
  }
  // A table left empty takes the full count for its depth, e.g. 256 for 8 bits.
  if (fresh->Data.Header.biClrUsed == 0) fresh->Data.Header.biClrUsed = DWORD(ColorsForBitCount(bitCount));
  ReleaseInternalDIB();
  InternalDIB = fresh.release();
  InternalDIB->UpdatePalette();
  UpdatePaletteModified();
  Changed(this);
}

void TLuDIB::AssignTo(TPersistent* Dest) {
  DIBAssert(InternalDIB != nullptr, "TLuDIB.AssignTo: InternalDIB Should not be Nil");
  if (auto* dib = dynamic_cast<TLuDIB*>(Dest)) {
    dib->Assign(this);
    return;
  }
  if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
    AssignToBitmap(bitmap);
    return;
  }
  TLuGraphic::AssignTo(Dest);
}

void TLuDIB::AssignToBitmap(TBitmap* Bitmap) {
  Bitmap->SetHeight(InternalDIB->Height);
  Bitmap->SetWidth(InternalDIB->Width);
  Bitmap->SetPixelFormat(BitmapFormatFor(GetPixelFormat()));
  {
    // Normal mode for the palette request keeps a halftone draw mode from handing the bitmap the
    // shared halftone palette; CopyPalette gives the bitmap its own handle, separate from the
    // storage's cached one.
    TLuDrawModeGuard normal(*this, ldmNormal);
    Bitmap->SetPalette(CopyPalette(GetPalette()));
  }
  const TLuDIBData& data = InternalDIB->Data;
  // Source and target have the same size, so StretchDIBits copies the pixels one to one.
  StretchDIBits(Bitmap->Canvas()->Handle(), 0, 0, InternalDIB->Width, InternalDIB->Height, 0, 0, InternalDIB->Width,
                InternalDIB->Height, data.Bits, size_t(data.BitsSize), data.Info(), DIB_RGB_COLORS, SRCCOPY);
}

void TLuDIB::LoadFromStream(TStream* Stream) {
  // The old image goes first, so a failed load leaves the default 1 x 1 image.
  TakeFreshStorage();
  InternalDIB->LoadFromStream(Stream, LoadOptions);
  UpdatePaletteModified();
  Changed(this);
}

void TLuDIB::SaveToStream(TStream* Stream) {
  DIBAssert(InternalDIB != nullptr, "TLuDIB.SaveToStream: InternalDIB Should not be Nil");
  InternalDIB->SaveToStream(Stream);
}

void TLuDIB::LoadPictureFromStream(TStream* Stream, TLuPictureDescription* Description, TLuBmpFacts* Facts) {
  TakeFreshStorage();
  TLuDIBData data = ReadPicture(Stream, LoadOptions, Description, Facts);
  // Until Commit succeeds, the guard releases the record's block on any throw; Dismiss hands
  // ownership to the storage.
  TLuRecordGuard guard(data);
  InternalDIB->Commit(data);
  guard.Dismiss();
  UpdatePaletteModified();
  Changed(this);
}

void TLuDIB::LoadPictureFromFile(const std::string& FileName, TLuPictureDescription* Description) {
  TFileStream stream(FileName, TFileMode::fmOpenRead);
  LoadPictureFromStream(&stream, Description);
}

// Works on a copy of the options so the caller's struct is unchanged; the alpha pointer refers
// into the storage and is used only during WritePng.
void TLuDIB::SavePngToStream(TStream* Stream, const TLuPngOptions& Options) {
  DIBAssert(InternalDIB != nullptr, "TLuDIB.SaveToStream: InternalDIB Should not be Nil");
  TLuPngOptions options = Options;
  // A palette made from a picture that kept its alpha writes the entries' alpha.
  if (options.PaletteAlpha == nullptr && InternalDIB->PaletteAlpha)
    options.PaletteAlpha = InternalDIB->PaletteAlpha->data();
  WritePng(InternalDIB->Data, Stream, options);
}

void TLuDIB::SavePngToFile(const std::string& FileName, const TLuPngOptions& Options) {
  // The lambda writes the PNG into the stream that WriteFileAtomically provides, replacing an
  // existing file.
  WriteFileAtomically(FileName, TExistingFile::efReplace,
                      [this, &Options](TStream& Stream) { SavePngToStream(&Stream, Options); });
}

void TLuDIB::LoadFromClipboardFormat(WORD AFormat, HGLOBAL AData, HPALETTE) {
  // Checked before the storage is released, so a wrong format or missing data keeps the current
  // image.
  if (AFormat != CF_DIB || AData == nullptr)
    throw EInvalidGraphic(msg::kClipboardFormat);
  TakeFreshStorage();
  InternalDIB->LoadFromClipboardFormat(AData, LoadOptions);
  UpdatePaletteModified();
  Changed(this);
}

void TLuDIB::SaveToClipboardFormat(WORD& AFormat, HGLOBAL& AData, HPALETTE& APalette) {
  DIBAssert(InternalDIB != nullptr, "TLuDIB.SaveToClipboardFormat: InternalDIB Should not be Nil");
  AFormat = CF_DIB;
  // No separate palette is handed out; the block carries its own colour table.
  APalette = nullptr;
  InternalDIB->SaveToClipboardFormat(AData);
}

// The chief header of the DIB library: the storage (LuInternalDIB.h), the
// graphic object TLuDIB that shares it copy-on-write, the canvas that draws
// straight into a TLuDIB's pixels, and the process-wide fixed palettes.
#pragma once

#include <cstdint>
#include <string>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"
#include "palettra/LuGraph.h"
#include "palettra/LuInternalDIB.h"
#include "palettra/LuPixelFormat.h"
#include "palettra/LuLoadOptions.h"
#include "palettra/LuPicture.h"
#include "palettra/toolkit/core/Canvas.h"
#include "palettra/toolkit/core/Colors.h"

class TBitmap;

// How Draw renders and which palette GetPalette reports. Any other value draws
// nothing and reports the image's own palette.
enum TLuDrawMode : uint8_t {
  ldmNormal = 0,      // the stored image, its own palette
  ldmHalftone = 1,    // an 8-bit halftone copy, HalftonePalette
  ldmHalftoneBW = 2,  // a black-and-white halftone copy, MonoPalette
};

class TLuDIB : public TLuGraphic {
 public:
  // A 1 x 1, 8-bit image with two black colours; PaletteModified is set.
  TLuDIB();
  ~TLuDIB() override;

  static const TGraphicClassInfo ClassInfo;
  TGraphicClass ClassType() const override { return &ClassInfo; }
  std::string ClassName() const override { return "TLuDIB"; }

  // To a TLuDIB: it shares this storage. To a TBitmap: the bitmap takes this
  // image's size, depth and a copy of its own palette, and the pixels are
  // drawn onto it (RLE images decoded). Anything else raises the toolkit's
  // conversion error.
  void AssignTo(TPersistent* Dest) override;
  // From nil: the default image. From a TLuDIB: shares its storage (a
  // reference, not a copy) and takes its MaskColor, ConvertMode,
  // ConvertOptions and DrawMode;
  // no change notice. From a TBitmap: a private copy of its pixels at its
  // depth (16 and 32 bits become 24), or the old image on failure. From the
  // clipboard: as TLuGraphic.
  void Assign(TPersistent* Source) override;
  // Normal drawing, halftone drawing, or nothing, by DrawMode.
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  bool GetEmpty() override;  // always false
  int32_t GetWidth() override;
  int32_t GetHeight() override;  // the absolute height
  // These replace the image by a blank one of the new geometry (keeping depth
  // and colour count) and send a change notice; the same value changes
  // nothing. SetHeight with a negative value makes a top-down image. Bad
  // values raise ELuDIBInvalidDIBPara "TLuDIB.SetWidth: Invalid Width" /
  // "TLuDIB.SetWidth: Invalid Height" with the image untouched.
  void SetWidth(int32_t Value) override;
  void SetHeight(int32_t Value) override;
  int32_t GetBitCount();
  // 1, 4, 8 or 24: a blank image of that depth with the full number of black
  // colours; anything else raises "TLuDIB.SetBitCount: Invalid BitCount".
  void SetBitCount(int32_t Value);
  // ldmHalftone: the process-wide HalftonePalette; ldmHalftoneBW: MonoPalette;
  // otherwise the palette of the image's colour table, cached in the storage
  // (nullptr without colours). The palette stays where it is owned: copy it
  // with CopyPalette to keep it.
  HPALETTE GetPalette() override;
  // Makes the storage private, then nullptr: no colours (biClrUsed 0); a
  // palette: its first up to 256 entries become the colour table and the
  // storage takes ownership of Value. Pixel indices are untouched. The
  // previously cached palette is deleted (unless it is Value). A palette
  // without readable entries raises ELuDIBInvalidPalette "TLuDIB.SetPalette:
  // Invalid Palette" and is not taken.
  void SetPalette(HPALETTE Value) override;
  // A BMP image from the stream; on failure the object holds the default
  // image and no change notice is sent.
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;
  // A picture of any readable format (BMP, PNG, JPEG, GIF, WebP, TIFF),
  // recognised by its first bytes and read with LoadOptions; what the file
  // held goes to Description when given, and for a BMP what its headers said
  // to Facts (as soon as they are read, so also when loading fails later). As
  // LoadFromStream, a failure leaves the default image and sends no change
  // notice.
  void LoadPictureFromStream(TStream* Stream, TLuPictureDescription* Description = nullptr,
                             TLuBmpFacts* Facts = nullptr);
  void LoadPictureFromFile(const std::string& FileName, TLuPictureDescription* Description = nullptr);
  // The image as PNG (see WritePng); the file is replaced as SaveToFile
  // replaces it, only once complete.
  void SavePngToStream(TStream* Stream, const TLuPngOptions& Options = {});
  void SavePngToFile(const std::string& FileName, const TLuPngOptions& Options = {});
  // CF_DIB packed DIBs only (EInvalidGraphic "TLuDIB.LoadFromClipboardFormat:
  // Invalid Clipboard Format or No Data" otherwise); APalette is not used.
  void LoadFromClipboardFormat(WORD AFormat, HGLOBAL AData, HPALETTE APalette) override;
  // A new CF_DIB block owned by the caller; APalette is nullptr.
  void SaveToClipboardFormat(WORD& AFormat, HGLOBAL& AData, HPALETTE& APalette) override;
  WORD ClipboardFormat() override { return CF_DIB; }

  TLuPixelFormat GetPixelFormat();
  // Converts the image in place, with progress notices for the palette
  // searches.
  void SetPixelFormat(TLuPixelFormat Value);

  // Copy on write: gives this object a private copy of shared storage (the
  // other sharers keep theirs); a failure leaves the storage shared.
  void UniqueDIB();
  // Passes a replaced image's news on as PaletteModified. Requires private
  // storage (ELuDIBAssert "TLuDIB.UpdatePaletteModified RefCount Must be 1").
  void UpdatePaletteModified();
  // Gives up this object's reference, destroying the storage with the last one.
  void ReleaseInternalDIB();

  void InitProgress(int32_t Max, const std::string& Message);
  void ProgressStart();
  void ProgressStep();
  void ProgressEnd();

  TLuInternalDIB* InternalDIB = nullptr;  // never null between public calls
  // Applied by every load (files, pictures, clipboard blocks): the pixel
  // ceiling (none by default) and the background for transparency.
  TLuLoadOptions LoadOptions;
  TLuConvertMode ConvertMode = lcmLow;
  TLuConvertOptions ConvertOptions;  // beside the mode, for reductions to 4 and 8 bits
  TColor MaskColor = 0xFFFFFF;
  TLuDrawMode DrawMode = ldmNormal;
  int32_t ProgressCount = 0;
  int32_t ProgressMax = 0;
  std::string ProgressMessage;

 private:
  void DrawNormal(TCanvas* ACanvas, const TRect& Rect);
  void DrawHalftone(TCanvas* ACanvas, const TRect& Rect);
  // Replaces the storage by a new blank image (built before the old one is
  // given up), then reports the change.
  void ReplaceWithBlank(int32_t AWidth, int32_t AHeight, int32_t BitCount, int32_t ColorCount);
  // Gives up the old storage for a fresh default one, built first.
  void TakeFreshStorage();
  void AssignBitmap(TBitmap* Bitmap);
  void AssignToBitmap(TBitmap* Bitmap);
};

// A canvas that draws straight into a TLuDIB's pixels: its context holds a
// DIB section over the image's own pixel block. Opening it makes the image's
// storage private; while it is open the image must not be replaced or shared.
// Closing sends the image one change notice.
class TLuDIBCanvas : public TCanvas {
 public:
  // Only uncompressed images can be opened; anything else (and a context or
  // section that cannot be made) raises EOutOfResources "TLuDIBCanvas.Create:
  // Cannot Create Memory DC", after undoing what was done.
  explicit TLuDIBCanvas(TLuDIB* ADIB);
  // Closes the canvas if Close was not called. A failure of the change
  // notice cannot leave a destructor: call Close to see it.
  ~TLuDIBCanvas() override;
  // Gives the context back and tells the image it changed
  // (UpdatePaletteModified, then Changed). Raises ELuDIBAssert "TLuDIB.
  // UpdatePaletteModified RefCount Must be 1" when the image was shared
  // meanwhile. Further calls do nothing.
  void Close();
  std::string ClassName() const override { return "TLuDIBCanvas"; }

  HDC MemoryDC = nullptr;
  HBITMAP SectionBitmap = nullptr;
  TLuDIB* DIB = nullptr;
  HGDIOBJ OldBitmap = nullptr;
  HPALETTE OldPalette = nullptr;
  void* SectionBits = nullptr;

 private:
  void ReleaseContext();
  bool FClosed = false;
};

// The fixed palettes all TLuDIB objects report in the halftone drawing modes,
// made on first use and deleted at shutdown; EOutOfResources "TLuDIB.GetPalette:
// Cannot Make Palette(1)" when they cannot be made. They stay the library's.
HPALETTE HalftonePalette();
HPALETTE MonoPalette();

/*
 * Implements the checks the loading targets run on one image: the stored header and block,
 * byte-for-byte round trips through a stream and a clipboard block, the refusal of unclassifiable
 * images, and one conversion with what it promises. CheckConversion drives the rest. It takes a
 * TSnapshot before converting and compares it after a refusal. After a success it calls
 * CheckConsistent and CheckRoundTrips, then compares the colours Colours gives for the old and new
 * pictures. Live file-map and global-block counts are read before a step and compared after it, so
 * a block left behind or released twice shows as a finding.
 */
#include "fuzz/ImageChecks.h"

#include "dib/LuFileMap.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dib/convert/rle.h"
#include "palettra/LuConversion.h"
#include "fuzz/FuzzInput.h"
#include "tests/support/Records.h"
#include "toolkit/core/GlobalMemory.h"
#include "toolkit/core/Stream.h"

namespace {

bool IsRle(const TLuDIBData& Data) {
  return Data.Header.biCompression == BI_RLE8 || Data.Header.biCompression == BI_RLE4;
}

// The picture as colours, RLE decoded first.
std::vector<uint32_t> Colours(const TLuDIBData& Data) {
  // Uncompressed images go straight to PictureColors; RLE images are first decoded into a separate
  // record, wrapped in OwnedRecord, whose Data gives the colours.
  if (!IsRle(Data)) return testing_support::PictureColors(Data);
  TLuDIBData decoded{};
  if (Data.Header.biCompression == BI_RLE8) Convert8BitRLETo8BitRGB(Data, decoded);
  else Convert4BitRLETo4BitRGB(Data, decoded);
  testing_support::OwnedRecord owned(decoded);
  return testing_support::PictureColors(owned.Data);
}

// The number of progress callbacks a conversion must make: 16 when a 24-bit or 8-bit source goes
// to 4 bits, 256 when a 24-bit source goes to 8 bits, and none otherwise. For example, lpf24Bit to
// lpf8BitRLE expects 256, lpf8Bit to lpf8BitRLE expects 0, and the halftone targets expect 0
// because they count as neither toFour nor toEight.
int ProgressCalls(TLuPixelFormat Source, TLuPixelFormat Target) {
  const bool toFour = Target == lpf4Bit || Target == lpf4BitRLE;
  const bool toEight = Target == lpf8Bit || Target == lpf8BitRLE;
  if (Source == lpf24Bit) return toFour ? 16 : toEight ? 256 : 0;
  if (Source == lpf8Bit || Source == lpf8BitRLE) return toFour ? 16 : 0;
  return 0;
}

// Expansions, RLE coding and decoding, and palette images to 24 bits keep
// every pixel's colour.
bool Lossless(TLuPixelFormat Source, TLuPixelFormat Target) {
  // A 24-bit source never counts as lossless, even towards 24 bits. Otherwise the target must not
  // come after lpf24Bit in the enum and must have at least the source's bit count.
  return Target <= lpf24Bit && Source != lpf24Bit && BitCountOf(Target) >= BitCountOf(Source);
}

// The reasons the library gives for refusing a conversion of a classified
// image: the same format, bad RLE data, a compression that does not pay.
bool Allowed(const Exception& E, TLuPixelFormat Source, TLuPixelFormat Target) {
  // Each exception class has one accepted case. A DIB assert is accepted only for a same-format
  // request with exactly this message. A compression failure is accepted only for an RLE target.
  // An invalid-DIB error is accepted only for an RLE source whose message mentions RLE Data. Any
  // other exception type is not allowed.
  const std::string& m = E.Message();
  if (dynamic_cast<const ELuDIBAssert*>(&E) != nullptr)
    return Source == Target && m == "TLuIntenalDIB.SetPixelsFormat: PixelFormat Error";
  if (dynamic_cast<const ELuDIBCompressionFailed*>(&E) != nullptr) return Target == lpf4BitRLE || Target == lpf8BitRLE;
  if (dynamic_cast<const ELuDIBInvalidDIB*>(&E) != nullptr)
    return (Source == lpf4BitRLE || Source == lpf8BitRLE) && m.find("RLE Data") != std::string::npos;
  return false;
}

// Selector 0 gives white and 1 gives black; from 2 on it indexes the colour table, so 5 picks
// entry 3. The result puts red in the low byte and blue in the third byte.
COLORREF MaskColour(uint8_t Selector, const TLuDIBData& Data) {
  if (Selector == 0) return 0xFFFFFF;
  if (Selector == 1) return 0x000000;
  const RGBQUAD& c = Data.Colors[Selector - 2];
  return COLORREF(c.rgbRed) | (COLORREF(c.rgbGreen) << 8) | (COLORREF(c.rgbBlue) << 16);
}

// Headers and the biClrUsed used colour entries must match byte for byte. With RowsOnly and an
// uncompressed A, B must hold exactly the rows' size and only the rows are compared. Otherwise,
// including every RLE image, the block sizes must be equal and the whole block is compared.
void CheckSameImage(const TLuDIBData& A, const TLuDIBData& B, bool RowsOnly, const char* What) {
  FUZZ_CHECK(std::memcmp(&A.Header, &B.Header, sizeof A.Header) == 0, What);
  FUZZ_CHECK(std::memcmp(A.Colors, B.Colors, 4 * size_t(A.Header.biClrUsed)) == 0, What);
  const int64_t rows = UncompressedSize(A.Header.biWidth, A.Header.biHeight, A.Header.biBitCount);
  const int64_t compared = RowsOnly && !IsRle(A) ? rows : A.BitsSize;
  FUZZ_CHECK(RowsOnly && !IsRle(A) ? B.BitsSize == rows : B.BitsSize == A.BitsSize, What);
  FUZZ_CHECK(std::memcmp(A.Bits, B.Bits, size_t(compared)) == 0, What);
}

}  // namespace

// The pixel bytes are copied, so a later change to the storage's block stays visible against the
// snapshot.
TSnapshot::TSnapshot(const TLuInternalDIB& Dib)
    : Data(Dib.Data), Pixels(Dib.Data.Pixels(), Dib.Data.Pixels() + Dib.Data.BitsSize) {}

TLuDIBData TSnapshot::Record() const {
  TLuDIBData d = Data;
  // The returned record points at the snapshot's own pixels, so it is valid only while the
  // snapshot lives.
  d.Bits = const_cast<uint8_t*>(Pixels.data());
  return d;
}

// The raw bytes of the record are compared, pointer field included, so a refusal that moved the
// pixel block fails even if the bytes are the same.
bool TSnapshot::SameAs(const TLuInternalDIB& Dib) const {
  return std::memcmp(&Data, &Dib.Data, sizeof Data) == 0 &&
         std::memcmp(Pixels.data(), Dib.Data.Pixels(), Pixels.size()) == 0;
}

void CheckConsistent(const TLuInternalDIB& Dib, bool ExactBlock) {
  const BITMAPINFOHEADER& h = Dib.Data.Header;
  FUZZ_CHECK(h.biSize == 40, "stored header size");
  FUZZ_CHECK(Dib.Width == h.biWidth && Dib.Width > 0, "width");
  FUZZ_CHECK(Dib.Height == AbsHeight(Dib.Data) && Dib.Height > 0, "height");
  FUZZ_CHECK(h.biClrUsed <= 256, "colour count");
  FUZZ_CHECK(Dib.Data.Bits != nullptr && Dib.Data.BitsSize > 0, "pixel block");
  // RLE blocks have no size fixed by the geometry, and other non-RGB compressions are checked only
  // when the block must be exact.
  if (IsRle(Dib.Data) || (h.biCompression != BI_RGB && !ExactBlock)) return;
  const int64_t rows = UncompressedSize(h.biWidth, h.biHeight, h.biBitCount);
  FUZZ_CHECK(ExactBlock ? Dib.Data.BitsSize == rows : Dib.Data.BitsSize >= rows, "block size");
}

void CheckRoundTrips(const TLuInternalDIB& Dib) {
  TMemoryStream stream;
  Dib.SaveToStream(&stream);
  stream.SetPosition(0);
  TLuInternalDIB fromFile;
  fromFile.LoadFromStream(&stream);
  CheckSameImage(Dib.Data, fromFile.Data, true, "file round trip");

  // The count is read before the save so that a global block leaked by either clipboard call
  // remains counted after GlobalFree.
  const int64_t globals = LiveGlobalBlockCount();
  HGLOBAL block = nullptr;
  Dib.SaveToClipboardFormat(block);
  TLuInternalDIB fromClipboard;
  fromClipboard.LoadFromClipboardFormat(block);
  GlobalFree(block);
  FUZZ_CHECK(LiveGlobalBlockCount() == globals, "clipboard block left behind");
  CheckSameImage(Dib.Data, fromClipboard.Data, false, "clipboard round trip");
}

// A successful GetPixelFormat settles it. If that call throws an invalid-DIB error, converting to
// Target must throw the same class with the same message and leave the image as the snapshot
// recorded it.
bool CheckClassifiable(TLuInternalDIB& Dib, TLuPixelFormat Target) {
  try {
    Dib.GetPixelFormat();
    return true;
  } catch (const ELuDIBInvalidDIB& e) {
    const TSnapshot before(Dib);
    try {
      Dib.SetPixelsFormat(Target, lcmLow, 0xFFFFFF, nullptr);
      FUZZ_CHECK(false, "unclassifiable image converted");
    } catch (const ELuDIBInvalidDIB& again) {
      FUZZ_CHECK(again.Message() == e.Message(), "conversion refused an unclassifiable image differently");
    }
    FUZZ_CHECK(before.SameAs(Dib), "refused conversion changed the image");
    return false;
  }
}

void CheckConversion(TLuInternalDIB& Dib, TLuPixelFormat Target, TLuConvertMode Mode, uint8_t MaskSelector) {
  // Only images above the limit skip conversion: 256 x 256 = 65536 is converted, while 300 x 300 =
  // 90000 is not.
  if (int64_t(Dib.Width) * Dib.Height > kMaxConvertedPixels) return;
  const TLuPixelFormat source = Dib.GetPixelFormat();
  const COLORREF mask = MaskColour(MaskSelector, Dib.Data);
  const TSnapshot before(Dib);
  const int64_t live = LiveFileMapCount();
  int calls = 0;
  try {
    Dib.SetPixelsFormat(Target, Mode, mask, [&](int32_t) { ++calls; });
  } catch (const Exception& e) {
    if (!Allowed(e, source, Target)) {
      std::fprintf(stderr, "conversion %d -> %d refused: %s\n", int(source), int(Target), e.what());
      FUZZ_CHECK(false, "conversion refused for no reason the library gives");
    }
    FUZZ_CHECK(before.SameAs(Dib), "refused conversion changed the image");
    FUZZ_CHECK(LiveFileMapCount() == live, "refused conversion left a block behind");
    return;
  }
  // Allowed accepts the refusal of a same-format request, so a success with source equal to Target
  // is a finding.
  FUZZ_CHECK(source != Target, "conversion to the same format accepted");
  FUZZ_CHECK(LiveFileMapCount() == live, "conversion changed the number of blocks");
  CheckConsistent(Dib, true);
  FUZZ_CHECK(Dib.Width == before.Data.Header.biWidth && Dib.Height == AbsHeight(before.Data), "geometry changed");
  // The halftone targets are expected to yield 8-bit and 1-bit images respectively.
  const TLuPixelFormat expected = Target == lpfHalftone ? lpf8Bit : Target == lpfHalftoneBW ? lpf1Bit : Target;
  FUZZ_CHECK(Dib.GetPixelFormat() == expected, "result format");
  FUZZ_CHECK(calls == ProgressCalls(source, Target), "progress calls");
  CheckRoundTrips(Dib);

  // The colours before conversion come from the snapshot record, since the storage now holds the
  // converted image.
  const std::vector<uint32_t> was = Colours(before.Record());
  const std::vector<uint32_t> now = Colours(Dib.Data);
  FUZZ_CHECK(was.size() == now.size(), "pixel count changed");
  if (Lossless(source, Target)) FUZZ_CHECK(was == now, "lossless route changed a colour");
  if (Target == lpf1Bit) {
    // The mask's bytes are swapped to compare with the colour values, so red 0x0000FF becomes
    // 0xFF0000. The rule is then that a pixel is white after the conversion exactly when it had
    // the mask colour before.
    const uint32_t rgb = ((mask & 0xFF) << 16) | (mask & 0xFF00) | ((mask >> 16) & 0xFF);
    for (size_t i = 0; i < was.size(); ++i)
      FUZZ_CHECK((now[i] == 0xFFFFFF) == (was[i] == rgb), "mask colour rule");
  }
}

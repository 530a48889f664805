// The BMP reader followed by a conversion of the loaded image.
//
// Input: the target format (byte 0, modulo 8), the method (byte 1, bit 0),
// the mask colour (byte 2: white, black, or colour-table entry byte - 2),
// then a BMP file. What is checked:
// - a refused file leaves the previous image and no block behind, and is
//   refused with a library exception;
// - a loaded image is consistent (sizes, colour count) and comes back
//   identical after being written and read again;
// - a refused conversion leaves the image exactly as it was, and is refused
//   only for a reason the library gives (same format, bad RLE data, a
//   compression that does not pay, an unclassifiable image);
// - a finished conversion has the target's format and the stated progress
//   calls, survives a write and read, and keeps every colour where the route
//   is lossless; reductions to one bit set exactly the mask-coloured pixels.
// Images above kMaxPixels are loaded and checked but not converted: the
// reductions would take seconds each and hide everything else.
#include <cstring>
#include <string>
#include <vector>

#include "dib/LuInternalDIB.h"
#include "dib/rle.h"
#include "fuzz/FuzzInput.h"
#include "tests/support/Records.h"
#include "toolkit/core/Stream.h"

namespace {

constexpr int64_t kMaxPixels = 1 << 16;

struct TSnapshot {
  TLuDIBData Data;
  std::vector<uint8_t> Pixels;
  explicit TSnapshot(const TLuInternalDIB& Dib)
      : Data(Dib.Data), Pixels(Dib.Data.Pixels(), Dib.Data.Pixels() + Dib.Data.BitsSize) {}
  // The record as it was, over the saved pixels.
  TLuDIBData Record() const {
    TLuDIBData d = Data;
    d.Bits = const_cast<uint8_t*>(Pixels.data());
    return d;
  }
  bool SameAs(const TLuInternalDIB& Dib) const {
    return std::memcmp(&Data, &Dib.Data, sizeof Data) == 0 &&
           std::memcmp(Pixels.data(), Dib.Data.Pixels(), Pixels.size()) == 0;
  }
};

bool IsRle(const TLuDIBData& Data) {
  return Data.Header.biCompression == BI_RLE8 || Data.Header.biCompression == BI_RLE4;
}

void CheckConsistent(const TLuInternalDIB& Dib) {
  const BITMAPINFOHEADER& h = Dib.Data.Header;
  FUZZ_CHECK(h.biSize == 40, "stored header size");
  FUZZ_CHECK(Dib.Width == h.biWidth && Dib.Width > 0, "width");
  FUZZ_CHECK(Dib.Height == AbsHeight(Dib.Data) && Dib.Height > 0, "height");
  FUZZ_CHECK(h.biClrUsed <= 256, "colour count");
  FUZZ_CHECK(Dib.Data.Bits != nullptr && Dib.Data.BitsSize > 0, "pixel block");
  if (!IsRle(Dib.Data))
    FUZZ_CHECK(Dib.Data.BitsSize == UncompressedSize(h.biWidth, h.biHeight, h.biBitCount), "block size");
}

// Written and read again, the image must come back byte for byte.
void CheckRoundTrip(const TLuInternalDIB& Dib) {
  TMemoryStream stream;
  Dib.SaveToStream(&stream);
  stream.SetPosition(0);
  TLuInternalDIB again;
  again.LoadFromStream(&stream);
  const TLuDIBData& a = Dib.Data;
  const TLuDIBData& b = again.Data;
  FUZZ_CHECK(std::memcmp(&a.Header, &b.Header, sizeof a.Header) == 0, "round trip header");
  FUZZ_CHECK(std::memcmp(a.Colors, b.Colors, 4 * size_t(a.Header.biClrUsed)) == 0, "round trip colours");
  FUZZ_CHECK(a.BitsSize == b.BitsSize && std::memcmp(a.Bits, b.Bits, size_t(a.BitsSize)) == 0,
             "round trip pixels");
}

// The picture as colours, RLE decoded first.
std::vector<uint32_t> Colours(const TLuDIBData& Data) {
  if (!IsRle(Data)) return testing_support::PictureColors(Data);
  TLuDIBData decoded{};
  if (Data.Header.biCompression == BI_RLE8) Convert8BitRLETo8BitRGB(Data, decoded);
  else Convert4BitRLETo4BitRGB(Data, decoded);
  testing_support::OwnedRecord owned(decoded);
  return testing_support::PictureColors(owned.Data);
}

int ProgressCalls(TLuPixelFormat Source, TLuPixelFormat Target) {
  const bool toFour = Target == lpf4Bit || Target == lpf4BitRLE;
  const bool toEight = Target == lpf8Bit || Target == lpf8BitRLE;
  if (Source == lpf24Bit) return toFour ? 16 : toEight ? 256 : 0;
  if (Source == lpf8Bit || Source == lpf8BitRLE) return toFour ? 16 : 0;
  return 0;
}

// Whether the route keeps every pixel's colour: expansions, RLE coding and
// decoding, anything to 24 bits from a palette image.
bool Lossless(TLuPixelFormat Source, TLuPixelFormat Target) {
  auto depth = [](TLuPixelFormat f) {
    switch (f) {
      case lpf1Bit: return 1;
      case lpf4Bit: case lpf4BitRLE: return 4;
      case lpf8Bit: case lpf8BitRLE: return 8;
      default: return 24;
    }
  };
  return Target <= lpf24Bit && Source != lpf24Bit && depth(Target) >= depth(Source);
}

bool Allowed(const Exception& E, TLuPixelFormat Source, TLuPixelFormat Target) {
  const std::string& m = E.Message();
  if (dynamic_cast<const ELuDIBAssert*>(&E) != nullptr)
    return Source == Target && m == "TLuIntenalDIB.SetPixelsFormat: PixelFormat Error";
  if (dynamic_cast<const ELuDIBCompressionFailed*>(&E) != nullptr) return Target == lpf4BitRLE || Target == lpf8BitRLE;
  if (dynamic_cast<const ELuDIBInvalidDIB*>(&E) != nullptr)
    return (Source == lpf4BitRLE || Source == lpf8BitRLE) && m.find("RLE Data") != std::string::npos;
  return false;
}

COLORREF MaskColour(uint8_t Selector, const TLuDIBData& Data) {
  if (Selector == 0) return 0xFFFFFF;
  if (Selector == 1) return 0x000000;
  const RGBQUAD& c = Data.Colors[Selector - 2];
  return COLORREF(c.rgbRed) | (COLORREF(c.rgbGreen) << 8) | (COLORREF(c.rgbBlue) << 16);
}

void CheckConversion(TLuInternalDIB& Dib, TLuPixelFormat Target, TLuConvertMode Mode, uint8_t MaskSelector) {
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
  FUZZ_CHECK(source != Target, "conversion to the same format accepted");
  FUZZ_CHECK(LiveFileMapCount() == live, "conversion changed the number of blocks");
  CheckConsistent(Dib);
  FUZZ_CHECK(Dib.Width == before.Data.Header.biWidth && Dib.Data.Header.biHeight != 0, "geometry changed");
  const TLuPixelFormat expected = Target == lpfHalftone ? lpf8Bit : Target == lpfHalftoneBW ? lpf1Bit : Target;
  FUZZ_CHECK(Dib.GetPixelFormat() == expected, "result format");
  FUZZ_CHECK(calls == ProgressCalls(source, Target), "progress calls");
  CheckRoundTrip(Dib);

  const std::vector<uint32_t> was = Colours(before.Record());
  const std::vector<uint32_t> now = Colours(Dib.Data);
  FUZZ_CHECK(was.size() == now.size(), "pixel count changed");
  if (Lossless(source, Target)) FUZZ_CHECK(was == now, "lossless route changed a colour");
  if (Target == lpf1Bit) {
    const uint32_t rgb = ((mask & 0xFF) << 16) | (mask & 0xFF00) | ((mask >> 16) & 0xFF);
    for (size_t i = 0; i < was.size(); ++i)
      FUZZ_CHECK((now[i] == 0xFFFFFF) == (was[i] == rgb), "mask colour rule");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TFuzzInput in(Data, Size);
  const auto target = TLuPixelFormat(in.U8() % 8);
  const auto mode = TLuConvertMode(in.U8() & 1);
  const uint8_t maskSelector = in.U8();

  TLuInternalDIB dib;
  const TSnapshot initial(dib);
  const int64_t live = LiveFileMapCount();
  TMemoryStream stream(std::vector<uint8_t>(in.Rest(), in.Rest() + in.RestSize()));
  try {
    dib.LoadFromStream(&stream);
  } catch (const Exception&) {
    FUZZ_CHECK(initial.SameAs(dib), "refused file changed the previous image");
    FUZZ_CHECK(LiveFileMapCount() == live, "refused file left a block behind");
    return 0;
  }
  FUZZ_CHECK(LiveFileMapCount() == live, "load changed the number of blocks");
  CheckConsistent(dib);

  try {
    dib.GetPixelFormat();
  } catch (const ELuDIBInvalidDIB& e) {
    const TSnapshot before(dib);
    try {
      dib.SetPixelsFormat(target, mode, 0xFFFFFF, nullptr);
      FUZZ_CHECK(false, "unclassifiable image converted");
    } catch (const ELuDIBInvalidDIB& again) {
      FUZZ_CHECK(again.Message() == e.Message(), "conversion refused an unclassifiable image differently");
    }
    FUZZ_CHECK(before.SameAs(dib), "refused conversion changed the image");
    return 0;
  }
  CheckRoundTrip(dib);
  if (int64_t(dib.Width) * dib.Height > kMaxPixels) return 0;
  CheckConversion(dib, target, mode, maskSelector);
  return 0;
}

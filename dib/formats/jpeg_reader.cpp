// JPEG through libjpeg-turbo's TurboJPEG API. Colour images are decoded
// straight into the bottom-up 24-bit block (TurboJPEG writes BGR rows in
// bottom-up order at the block's stride), greyscale ones into an 8-bit
// block with a grey ramp, so the only cost over the library's own decode is
// the block. CMYK and YCCK files are decoded to CMYK in a 32-bit block and
// converted in it with the plain formula; as the peers do, a file with an Adobe marker is taken to
// hold inverted inks (Photoshop's convention).
//
// A file cut short is refused: libjpeg only warns about it and fills the
// rest of the picture with grey, so a file must end its last scan with an
// end-of-image marker. Of the other warnings only the harmless ones (stray
// bytes between markers, unknown JFIF versions) are tolerated; damaged
// entropy data is refused rather than shown as garbage, and so is a file of
// more scans than a picture of its size may take (see ScansAllowed).
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "dib/LuFileMap.h"
#include "dib/formats/picture_record.h"
#include "dib/formats/readers.h"
#include "palettra/LuPicture.h"

namespace {

constexpr const char* kJpeg = "JPEG";

struct THandleFree {
  void operator()(void* Handle) const { tjDestroy(Handle); }
};
using THandle = std::unique_ptr<void, THandleFree>;

// What the markers before the first scan say that TurboJPEG does not tell.
struct TMarkers {
  bool Progressive = false;
  bool Adobe = false;
  bool Complete = false;  // an end-of-image marker follows the scans
  int64_t Scans = 0;
  // Each component's horizontal and vertical sampling factors, from the frame header.
  int Components = 0;
  uint8_t Horizontal[4] = {}, Vertical[4] = {};
};

// Every scan of a progressive file passes over the whole picture, so a file
// of many nearly empty scans costs minutes of CPU in a few hundred
// kilobytes. Scans a picture may have: as many as keep the decode within
// about 2^34 pixel-scans (64 at the 2^28-pixel ceiling, TurboJPEG's own
// limit of 500 for pictures under 34 M pixels), never fewer than 64; a
// photo's encoder writes 10 to 20.
int64_t ScansAllowed(int64_t Pixels) {
  constexpr int64_t kPixelScans = int64_t(1) << 34;
  constexpr int64_t kFewest = 64;
  return std::max(kFewest, kPixelScans / std::max<int64_t>(Pixels, 1));
}

TMarkers ScanMarkers(const uint8_t* Data, size_t Size) {
  TMarkers m;
  size_t at = 2;
  while (at + 4 <= Size) {
    if (Data[at] != 0xFF) {
      ++at;
      continue;
    }
    const uint8_t code = Data[at + 1];
    if (code == 0xFF) {
      ++at;
      continue;
    }
    if (code == 0xD9) break;
    if (code == 0xDA) {
      // Entropy data stuffs every 0xFF, so the end-of-image marker after the
      // first scan is the real one, and so is every start-of-scan marker.
      m.Scans = 1;
      for (size_t i = at + 2; i + 1 < Size && !m.Complete; ++i) {
        const void* ff = std::memchr(Data + i, 0xFF, Size - 1 - i);
        if (ff == nullptr) break;
        i = size_t(static_cast<const uint8_t*>(ff) - Data);
        m.Complete = Data[i + 1] == 0xD9;
        if (Data[i + 1] == 0xDA) ++m.Scans;
      }
      break;
    }
    const size_t length = size_t(Data[at + 2]) << 8 | Data[at + 3];
    if (code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE) m.Progressive = true;
    const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
    if (frame && length >= 8 && at + 2 + length <= Size) {
      const int count = Data[at + 9];
      m.Components = 0;
      for (int i = 0; i < count && i < 4 && size_t(11 + 3 * i) <= length; ++i, ++m.Components) {
        m.Horizontal[i] = uint8_t(std::max(Data[at + 11 + 3 * i] >> 4, 1));
        m.Vertical[i] = uint8_t(std::max(Data[at + 11 + 3 * i] & 15, 1));
      }
    }
    if (code == 0xEE && length >= 7 && at + 9 <= Size && std::memcmp(Data + at + 4, "Adobe", 5) == 0) m.Adobe = true;
    at += 2 + length;
  }
  return m;
}

// The bytes libjpeg holds for the whole picture's coefficients when it
// decodes a file of more than one scan (every progressive file): 64 two-byte
// coefficients a block of each component, the blocks padded to whole MCUs.
int64_t CoefficientBytes(const TMarkers& Markers, int64_t Width, int64_t Height) {
  int horizontal = 1, vertical = 1;
  for (int i = 0; i < Markers.Components; ++i) {
    horizontal = std::max<int>(horizontal, Markers.Horizontal[i]);
    vertical = std::max<int>(vertical, Markers.Vertical[i]);
  }
  auto blocks = [](int64_t Pixels, int Factor, int Largest) {
    const int64_t inComponent = (Pixels * Factor + Largest - 1) / Largest;
    const int64_t count = (inComponent + 7) / 8;
    return (count + Factor - 1) / Factor * Factor;
  };
  int64_t bytes = 0;
  for (int i = 0; i < Markers.Components; ++i)
    bytes += blocks(Width, Markers.Horizontal[i], horizontal) * blocks(Height, Markers.Vertical[i], vertical) * 128;
  return bytes;
}

const char* SubsamplingName(int Subsampling) {
  switch (Subsampling) {
    case TJSAMP_444: return "4:4:4";
    case TJSAMP_422: return "4:2:2";
    case TJSAMP_420: return "4:2:0";
    case TJSAMP_440: return "4:4:0";
    case TJSAMP_411: return "4:1:1";
    default: return nullptr;
  }
}

[[noreturn]] void FailWith(void* Handle) { FailPicture(kJpeg, tjGetErrorStr2(Handle)); }

// Returns when the whole picture was decoded, tolerable warnings aside.
void Decompress(void* Handle, const uint8_t* Data, size_t Size, uint8_t* Target, int Width, int Pitch, int Height,
                int PixelFormat, int Flags) {
  if (tjDecompress2(Handle, Data, static_cast<unsigned long>(Size), Target, Width, Pitch, Height, PixelFormat,
                    Flags | TJFLAG_LIMITSCANS) == 0)
    return;
  // TurboJPEG keeps the first warning's text, or the fatal error's when one
  // followed (its error code then still says "warning"), so the text decides.
  const char* text = tjGetErrorStr2(Handle);
  if (std::strstr(text, "Premature end") != nullptr) FailPicture(kJpeg, kEndsEarly);
  if (std::strstr(text, "extraneous bytes") != nullptr || std::strncmp(text, "Warning:", 8) == 0) return;
  FailWith(Handle);
}

}  // namespace

TLuDIBData ReadJpeg(const uint8_t* Data, size_t Size, const TLuLoadOptions& Options, TPictureFacts& Facts) {
  const THandle handle(tjInitDecompress());
  if (!handle) FailPicture(kJpeg, "out of memory");
  void* h = handle.get();
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(h, Data, static_cast<unsigned long>(Size), &width, &height, &subsampling, &colourspace) != 0)
    FailWith(h);
  const bool grey = colourspace == TJCS_GRAY;
  const bool cmyk = colourspace == TJCS_CMYK || colourspace == TJCS_YCCK;
  // CMYK is decoded four bytes a pixel into the block, then narrowed in it.
  const int bitCount = grey ? 8 : cmyk ? 32 : 24;
  CheckPictureSize(kJpeg, width, height, bitCount, Options);
  const TMarkers markers = ScanMarkers(Data, Size);
  const int64_t allowed = ScansAllowed(int64_t(width) * height);
  if (markers.Scans > allowed)
    FailPicture(kJpeg, std::to_string(markers.Scans) + " scans, more than the " + std::to_string(allowed) +
                           " a picture of " + PictureSizeText(width, height) + " pixels may take");
  const bool buffered = markers.Progressive || markers.Scans > 1;
  CheckLoadBudget(width, height,
                  UncompressedSize(width, height, bitCount) + (buffered ? CoefficientBytes(markers, width, height) : 0),
                  Options);

  Facts.Width = width;
  Facts.Height = height;
  if (grey) {
    Facts.Details = "greyscale";
  } else if (cmyk) {
    Facts.Details = colourspace == TJCS_YCCK ? "CMYK (YCCK)" : "CMYK";
  } else {
    Facts.Details = "colour";
    if (const char* name = SubsamplingName(subsampling)) Facts.Details += std::string(" ") + name;
  }
  Facts.Details += markers.Progressive ? ", progressive" : ", baseline";
  if (Options.HeadersOnly) return TLuDIBData{};
  if (!markers.Complete) FailPicture(kJpeg, kEndsEarly);

  TPictureRecord record(width, height, grey ? 8 : cmyk ? 32 : 24, grey ? 256 : 0, TPictureRecord::Filled);
  const int pitch = int(record.Stride());
  if (grey) {
    GreyRamp(record.Colors(), 256);
    Decompress(h, Data, Size, record.Row(height - 1), width, pitch, height, TJPF_GRAY, TJFLAG_BOTTOMUP);
  } else if (!cmyk) {
    Decompress(h, Data, Size, record.Row(height - 1), width, pitch, height, TJPF_BGR, TJFLAG_BOTTOMUP);
  } else {
    Decompress(h, Data, Size, record.Row(height - 1), width, pitch, height, TJPF_CMYK, TJFLAG_BOTTOMUP);
    TLuDIBData inks = record.Finish();
    TLuRecordGuard guard(inks);
    const bool adobe = markers.Adobe;
    NarrowTo24InPlace(inks, [adobe](const uint8_t* p, uint8_t* out) {
      // White paper less each ink: (255 - c)(255 - k) / 255 with stored
      // inks, c * k / 255 with inverted ones.
      const uint32_t c = adobe ? p[0] : 255 - p[0], m = adobe ? p[1] : 255 - p[1];
      const uint32_t yy = adobe ? p[2] : 255 - p[2], k = adobe ? p[3] : 255 - p[3];
      out[0] = uint8_t((yy * k + 127) / 255);
      out[1] = uint8_t((m * k + 127) / 255);
      out[2] = uint8_t((c * k + 127) / 255);
    });
    guard.Dismiss();
    return inks;
  }
  return record.Finish();
}

#include "cli/Info.h"

#include "cli/Files.h"
#include "cli/FormatNames.h"
#include "cli/ObservedStream.h"
#include "dib/BmpFormat.h"
#include "dib/LuInternalDIB.h"
#include "dib/formats/picture.h"

namespace {

std::string HeaderName(uint32_t Size) {
  const std::string bytes = std::to_string(Size) + "-byte ";
  switch (Size) {
    case bmp::kCoreHeaderSize: return bytes + "core header";
    case bmp::kInfoHeaderSize: return bytes + "info header";
    case bmp::kInfoHeaderV2Size: return bytes + "V2 info header";
    case bmp::kInfoHeaderV3Size: return bytes + "V3 info header";
    case bmp::kOs2HeaderV2Size: return bytes + "OS/2 2.x header";
    case bmp::kInfoHeaderV4Size: return bytes + "V4 header";
    case bmp::kInfoHeaderV5Size: return bytes + "V5 header";
    default: return bytes + "header";
  }
}

std::string ColourTable(uint32_t Entries) {
  if (Entries == 0) return "no colour table";
  return std::to_string(Entries) + (Entries == 1 ? " colour-table entry" : " colour-table entries");
}

}  // namespace

TFileHeaderFacts HeaderFactsFrom(const uint8_t* Head, size_t Count) {
  TFileHeaderFacts facts;
  const size_t at = bmp::kFileHeaderSize;
  if (Count < at + 4) return facts;
  facts.HeaderSize = bmp::ReadU32(Head + at);
  // The core header keeps its bit count at offset 10, every other at 14.
  const bool core = facts.HeaderSize == bmp::kCoreHeaderSize;
  const size_t bitsAt = at + (core ? 10 : 14);
  if (Count >= bitsAt + 2) facts.BitCount = bmp::ReadU16(Head + bitsAt);
  if (core && Count >= at + 8) {
    facts.Width = bmp::ReadU16(Head + at + 4);
    facts.Height = bmp::ReadU16(Head + at + 6);
  } else if (!core && Count >= at + 12) {
    facts.Width = bmp::ReadI32(Head + at + 4);
    facts.Height = bmp::ReadI32(Head + at + 8);
  }
  return facts;
}

std::string DescribeImage(const std::string& Name, const TLuInternalDIB& Image, const TFileHeaderFacts& Facts) {
  const BITMAPINFOHEADER& h = Image.Data.Header;
  std::string format = FormatName(Image.GetPixelFormat());
  if (Facts.BitCount != 0 && Facts.BitCount != h.biBitCount)
    format += " (" + std::to_string(Facts.BitCount) + "-bit in the file)";
  std::string line = Name + ": " + std::to_string(Image.Width) + " x " + std::to_string(Image.Height) + ", " + format +
                     ", " + ColourTable(h.biClrUsed) + ", " + (h.biHeight < 0 ? "top-down" : "bottom-up");
  if (Facts.HeaderSize != 0) line += ", " + HeaderName(Facts.HeaderSize);
  return line;
}

std::string DescribeFile(const std::string& Path, int64_t MaxPixels) {
  const std::unique_ptr<TStream> input = OpenInput(Path);
  TObservedStream observed(*input);
  TLuPictureDescription description;
  TLuLoadOptions options;
  options.MaxPixels = MaxPixels;
  TLuDIBData data = ReadPicture(&observed, options, &description);
  TLuRecordGuard guard(data);
  if (description.Format != TLuPictureFormat::Bmp) return InputDisplayName(Path) + ": " + description.Text;
  TLuInternalDIB image;
  image.Commit(data);
  guard.Dismiss();
  return DescribeImage(InputDisplayName(Path), image, HeaderFactsFrom(observed.Head(), observed.Kept()));
}

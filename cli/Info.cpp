/*
 * Builds the one-line --info description of a picture. DescribeFile opens the input and has the
 * reader parse only the headers into a TLuInternalDIB and a TLuBmpFacts record. For a picture that
 * is not a BMP it returns the reader's own text. A BMP goes to DescribeImage, which joins the
 * size, format, colour table, row order and header kind.
 */
#include "cli/Info.h"

#include "cli/Files.h"
#include "cli/FormatNames.h"
#include "palettra/LuDIB.h"
#include "palettra/LuInternalDIB.h"
#include "palettra/LuPicture.h"
#include "toolkit/core/Stream.h"

namespace {

std::string ColourTable(uint32_t Entries) {
  if (Entries == 0) return "no colour table";
  return std::to_string(Entries) + (Entries == 1 ? " colour-table entry" : " colour-table entries");
}

}  // namespace

std::string DescribeImage(const std::string& Name, const TLuInternalDIB& Image, const TLuBmpFacts& Facts) {
  const BITMAPINFOHEADER& h = Image.Data.Header;
  std::string format = FormatName(Image.GetPixelFormat());
  // A BitCount of 0 means the reader recorded no depth. A depth that differs from the stored one
  // is appended: a 16-bit file stored as 24-bit would read "24-bit (16-bit in the file)".
  if (Facts.BitCount != 0 && Facts.BitCount != h.biBitCount)
    format += " (" + std::to_string(Facts.BitCount) + "-bit in the file)";
  std::string line = Name + ": " + PictureSizeText(Image.Width, Image.Height) + ", " + format +
                     ", " + ColourTable(h.biClrUsed) + ", " + (h.biHeight < 0 ? "top-down" : "bottom-up");
  // A HeaderSize of 0 means no header size was recorded, and that part is left out.
  if (Facts.HeaderSize != 0)
    line += ", " + std::to_string(Facts.HeaderSize) + "-byte " + BmpHeaderKindName(Facts.HeaderSize);
  return line;
}

std::string DescribeFile(const std::string& Path, int64_t MaxPixels) {
  const std::unique_ptr<TStream> input = OpenInput(Path);
  TLuLoadOptions options;
  options.MaxPixels = MaxPixels;
  options.HeadersOnly = true;
  TLuPictureDescription description;
  TLuBmpFacts facts;
  // Owns what the reader hands back: a header without a block.
  TLuInternalDIB image;
  image.Commit(ReadPicture(input.get(), options, &description, &facts));
  if (description.Format != TLuPictureFormat::Bmp) return InputDisplayName(Path) + ": " + description.Text;
  return DescribeImage(InputDisplayName(Path), image, facts);
}

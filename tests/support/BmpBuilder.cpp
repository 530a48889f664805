/*
 * Builds the info header first: a core header uses 16-bit sizes and 3-byte colours, and any other
 * header uses the 40-byte field set. Then come the masks, colours and gap. The pixel offset is
 * taken before the pixels are appended, and the 14-byte file header is put in front last. For
 * example, a 40-byte header with 2 colours and no gap puts the pixels at 14 + 40 + 8 = 62.
 */
#include "tests/support/BmpBuilder.h"

namespace testing_support {

namespace {

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> BuildBmp(const BmpLayout& s) {
  std::vector<uint8_t> body;
  if (s.HeaderSize == 12) {
    Put32(body, 12);
    Put16(body, uint32_t(s.Width));
    Put16(body, uint32_t(s.Height));
    Put16(body, s.Planes);
    Put16(body, s.BitCount);
    for (const RGBQUAD& c : s.Colors) {
      body.push_back(c.rgbBlue);
      body.push_back(c.rgbGreen);
      body.push_back(c.rgbRed);
    }
  } else {
    Put32(body, s.HeaderSize);
    Put32(body, uint32_t(s.Width));
    Put32(body, uint32_t(s.Height));
    Put16(body, s.Planes);
    Put16(body, s.BitCount);
    Put32(body, s.Compression);
    Put32(body, s.SizeImage);
    Put32(body, uint32_t(s.XPelsPerMeter));
    Put32(body, uint32_t(s.YPelsPerMeter));
    Put32(body, s.ClrUsed);
    Put32(body, s.ClrImportant);
    // Any header size other than 12 writes the 40-byte field set, even sizes under 40. At 40 or
    // below, the masks follow straight after it.
    if (s.HeaderSize <= 40) {
      for (uint32_t m : s.Masks) Put32(body, m);
    } else {
      // A larger header is padded with zeros and the masks are written into that padding from
      // offset 40. With 108, that is 68 bytes, so at most 17 masks fit and any further ones are
      // dropped.
      std::vector<uint8_t> rest(s.HeaderSize - 40, 0);
      for (size_t i = 0; i < s.Masks.size() && 4 * i + 4 <= rest.size(); ++i)
        for (int b = 0; b < 4; ++b) rest[4 * i + b] = uint8_t(s.Masks[i] >> (8 * b));
      body.insert(body.end(), rest.begin(), rest.end());
    }
    for (const RGBQUAD& c : s.Colors) {
      body.push_back(c.rgbBlue);
      body.push_back(c.rgbGreen);
      body.push_back(c.rgbRed);
      body.push_back(c.rgbReserved);
    }
  }
  body.insert(body.end(), s.Gap.begin(), s.Gap.end());
  const uint32_t offBits = uint32_t(14 + body.size());
  body.insert(body.end(), s.Pixels.begin(), s.Pixels.end());

  std::vector<uint8_t> file;
  Put16(file, s.Type);
  // By default the file size is the whole file, pixels included. The two reserved words that
  // follow are always zero.
  Put32(file, s.FileSize.value_or(uint32_t(14 + body.size())));
  Put16(file, 0);
  Put16(file, 0);
  Put32(file, s.OffBits.value_or(offBits));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

std::vector<RGBQUAD> RampColors(int Count) {
  std::vector<RGBQUAD> colors;
  // RGBQUAD stores blue first, so entry 10 is red 10, green 245 and blue 5.
  for (int i = 0; i < Count; ++i) colors.push_back(RGBQUAD{BYTE(i / 2), BYTE(255 - i), BYTE(i), 0});
  return colors;
}

}  // namespace testing_support

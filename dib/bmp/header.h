// The one parser of the BMP headers: the info or core header, the bit-field
// masks and the colour table, from a file (after its 14-byte file header) or
// from a packed-DIB block. Both readers take the image's description from
// here and differ only in where the bytes come from, in the header kinds they
// accept (TBmpHeaderRules) and in how they lay out the pixels that follow.
#pragma once

#include <cstdint>
#include <optional>

#include "dib/bmp/bitfield_rows.h"
#include "palettra/LuBmpFacts.h"
#include "palettra/LuDIBRecord.h"

// Where the header bytes come from. Read fills exactly Count bytes or raises
// (a stream read error for files, the clipboard message for blocks); Skip
// passes over Count bytes that must still be there.
class TBmpByteSource {
 public:
  virtual ~TBmpByteSource() = default;
  virtual void Read(void* Buffer, int64_t Count) = 0;
  virtual void Skip(int64_t Count) = 0;
};

struct TBmpHeaderRules {
  // Files also carry the 52-, 56-, 64-, 108- and 124-byte info headers; a
  // packed DIB is only ever a 40-byte or a 12-byte header.
  bool ExtendedHeaders = true;
  // Files refuse bit counts no reader handles while parsing the header; a
  // packed DIB checks them later, after its geometry, and takes a core header
  // of any bit count.
  bool CheckBitCount = true;
  // The message for a header size outside the accepted set.
  const char* InvalidHeaderSize = nullptr;
  // Where the file header says the pixels start, counted from the first byte
  // of the info header; absent for packed DIBs.
  std::optional<int64_t> PixelOffset;
};

struct TBmpHeader {
  TLuBmpFacts Facts;
  TLuChannelMasks Masks;   // the stored masks of a 16- or 32-bit image
  int64_t MaskBytes = 0;   // masks stored between a 40-byte header and its table
  int64_t TableEnd = 0;    // bytes from the start of the header to the end of the colour table
};

// Reads the header, masks and colour table into Record (Header widened to a
// 40-byte info header, biClrUsed at most 256, Colors filled; the masks of a
// 40-byte header still lie in front of Colors, see MoveMasksOffTable).
TBmpHeader ParseBmpHeader(TBmpByteSource& Source, const TBmpHeaderRules& Rules, TLuDIBData& Record);

// Refuses a width or height no reader can store ("TLuInternalDIB.LoadFromStream:
// Invalid Width or Height"), with StoredBitCount the depth the pixels will
// have; 0 checks the width and height alone.
void CheckBmpGeometry(const BITMAPINFOHEADER& Header, int StoredBitCount);

// After widening a 16- or 32-bit image of a 40-byte header: the colour
// entries that followed the masks move to the start of the table.
void MoveMasksOffTable(const TBmpHeader& Parsed, TLuDIBData& Record);

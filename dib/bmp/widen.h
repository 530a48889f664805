// 16- and 32-bit BMP pixels widened into the record, the same way from a
// file and from a packed DIB: only where the rows come from differs.
#pragma once

#include <cstdint>
#include <functional>

#include "dib/bmp/header.h"

// What widening makes of Record's header: BI_RGB at StoredBitCount (24, or
// 32 with alpha), the masks moved off the colour table.
void MarkWidened(const TBmpHeader& Parsed, TLuDIBData& Record, int StoredBitCount);

// Widens the rows of the 16- or 32-bit image Record describes by Converter
// (made for its masks) into a new block of Record, SourceRow(y) giving row
// y's BitfieldRowLength bytes, y in order; then as MarkWidened. KeepAlpha (a
// 32-bit image with an alpha mask): 32 bits with straight alpha, an alpha
// channel of zeros only taken as opaque; otherwise 24 bits. On failure the
// block stays with Record, for its guard to release.
void WidenBitfieldRows(const TLuBitfieldConverter& Converter, const TBmpHeader& Parsed, TLuDIBData& Record,
                       bool KeepAlpha, const std::function<const uint8_t*(int32_t Row)>& SourceRow);

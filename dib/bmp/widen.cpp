/*
 * Widens 16- or 32-bit bitfield rows into a newly mapped pixel block of the record, each row
 * through the converter, then rewrites the header as plain BI_RGB at 24 or 32 bits. MarkWidened
 * comes last, so Record's header still gives the source width and height while the rows are read.
 */
#include "dib/bmp/widen.h"

#include "dib/LuFileMap.h"

void MarkWidened(const TBmpHeader& Parsed, TLuDIBData& Record, int StoredBitCount) {
  MoveMasksOffTable(Parsed, Record);
  BITMAPINFOHEADER& h = Record.Header;
  h.biCompression = BI_RGB;
  h.biBitCount = WORD(StoredBitCount);
  h.biSizeImage = 0;
}

void WidenBitfieldRows(const TLuBitfieldConverter& Converter, const TBmpHeader& Parsed, TLuDIBData& Record,
                       bool KeepAlpha, const std::function<const uint8_t*(int32_t Row)>& SourceRow) {
  const int32_t width = Record.Header.biWidth;
  const int32_t rows = AbsHeight(Record);
  const int64_t targetRow = DibStride(width, KeepAlpha ? 32 : 24);
  Record.BitsSize = int32_t(targetRow * rows);
  GetFileMap(Record.BitsSize, Record.MapHandle, Record.Bits);
  bool anyAlpha = false;
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* target = Record.Pixels() + targetRow * y;
    // Converting before the `|| anyAlpha` test keeps every row converted once some alpha has been
    // found.
    if (KeepAlpha) anyAlpha = Converter.ConvertRowWithAlpha(SourceRow(y), width, target) || anyAlpha;
    else Converter.ConvertRow(SourceRow(y), width, target);
  }
  // An alpha channel of zeros only is a writer that never filled it in.
  if (KeepAlpha && !anyAlpha)
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < width; ++x) Record.Pixels()[targetRow * y + 4 * int64_t(x) + 3] = 255;
  MarkWidened(Parsed, Record, KeepAlpha ? 32 : 24);
}

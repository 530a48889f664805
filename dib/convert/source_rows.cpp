/*
 * Fills a TSourceRows from the record's header and checks that its block holds every row before
 * any caller reads one.
 */
#include "dib/convert/source_rows.h"

#include <string>

TSourceRows SourceRows(const TLuDIBData& Src, const char* Routine) {
  TSourceRows rows;
  rows.Bits = Src.Pixels();
  rows.Width = Src.Header.biWidth;
  rows.Stride = RecordStride(Src);
  rows.Height = Src.Header.biHeight < 0 ? -int64_t(Src.Header.biHeight) : int64_t(Src.Header.biHeight);
  const int64_t needed = rows.Stride * rows.Height;
  // A size of zero or less passes even without a block.
  if (needed > 0 && (Src.Bits == nullptr || needed > int64_t(Src.BitsSize)))
    throw ELuDIBAssert(std::string(Routine) + ": Source Block Too Small");
  return rows;
}

// The uncompressed pixel rows a conversion reads from its source record.
#pragma once

#include <cstdint>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"

struct TSourceRows {
  const uint8_t* Bits = nullptr;
  int64_t Stride = 0;  // bytes per row at the record's own bit count
  int64_t Height = 0;  // |biHeight|, safe for every height including -2^31
  int32_t Width = 0;

  const uint8_t* Row(int64_t StorageRow) const { return Bits + StorageRow * Stride; }
};

// The rows of Src as its header describes them. Promises that every byte of
// every row lies inside Src's block: a record whose BitsSize is smaller than
// stride x |height| raises ELuDIBAssert "<Routine>: Source Block Too Small"
// instead of letting the caller read past it. An image without pixels
// (width or height 0, or a negative width) has Stride x Height <= 0.
TSourceRows SourceRows(const TLuDIBData& Src, const char* Routine);

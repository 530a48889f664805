// BMP files and packed DIBs to and from image records. Readers return a record
// that owns a new pixel block (the caller commits it or releases it); nothing
// is allocated before the header has been checked.
#pragma once

#include <cstdint>

#include "palettra/LuBmpFacts.h"
#include "palettra/LuDIBRecord.h"
#include "palettra/LuLoadOptions.h"
#include "palettra/toolkit/core/WinTypes.h"

class TStream;

// One BMP from the stream's position. Facts, when given, receives what the
// file said about itself.
TLuDIBData ReadBmp(TStream* Stream, const TLuLoadOptions& Options, TLuBmpFacts* Facts = nullptr);
// The record as a BMP file with a 40-byte info header, exactly as held.
void WriteBmp(const TLuDIBData& Data, TStream* Stream);

// A packed DIB (CF_DIB) from a locked block of Size bytes; the block stays
// the caller's.
TLuDIBData ReadPackedDib(const uint8_t* Block, int64_t Size, const TLuLoadOptions& Options);
// A new global block holding the record as a packed DIB, owned by the caller.
HGLOBAL WritePackedDib(const TLuDIBData& Data);

// The library's exception classes. Every failure of the library is one of
// these (or a toolkit exception) carrying a fixed English message.
#pragma once

#include <cstdint>
#include <string>

#include "palettra/toolkit/core/Exception.h"

PALETTRA_DECLARE_EXCEPTION(ELuDIBInvalidDIB, Exception);
PALETTRA_DECLARE_EXCEPTION(ELuDIBInvalidDIBFile, Exception);
PALETTRA_DECLARE_EXCEPTION(ELuDIBInvalidDIBPara, Exception);
PALETTRA_DECLARE_EXCEPTION(ELuDIBBadDIBType, Exception);
PALETTRA_DECLARE_EXCEPTION(ELuDIBInvalidPalette, Exception);
PALETTRA_DECLARE_EXCEPTION(ELuDIBCompressionFailed, Exception);
PALETTRA_DECLARE_EXCEPTION(ELuDIBAssert, Exception);
// A reduction asked to keep a picture's own colours when there are more of
// them than the target's palette holds.
PALETTRA_DECLARE_EXCEPTION(ELuDIBTooManyColors, ELuDIBBadDIBType);

// Raises ELuDIBAssert with Message when Condition is false.
void DIBAssert(bool Condition, const std::string& Message);

// An image larger than the caller's pixel ceiling (TLuLoadOptions::MaxPixels),
// refused before any pixel block is made for it.
class ELuDIBTooLarge : public ELuDIBInvalidDIB {
 public:
  ELuDIBTooLarge(int64_t AWidth, int64_t AHeight, int64_t ACeiling);
  int64_t Width;
  int64_t Height;
  int64_t Ceiling;
};

// Input longer than any picture within the pixel ceiling can be (its widest
// samples uncompressed, plus room for metadata): refused while reading, so a
// stream that never ends cannot fill memory.
class ELuDIBInputTooLong : public ELuDIBInvalidDIB {
 public:
  ELuDIBInputTooLong(int64_t ALimit, int64_t ACeiling);
  int64_t Limit;
  int64_t Ceiling;
};

// A picture within the pixel ceiling whose load would hold more memory at
// once (its record, the libraries' own full-size buffers, intermediates) than
// the ceiling allows (LoadBudget), refused from its headers before any pixel
// is decoded.
class ELuDIBOverBudget : public ELuDIBInvalidDIB {
 public:
  ELuDIBOverBudget(int64_t AWidth, int64_t AHeight, int64_t ABytes, int64_t ABudget, int64_t ACeiling);
  int64_t Width;
  int64_t Height;
  int64_t Bytes;
  int64_t Budget;
  int64_t Ceiling;
};

// The most bytes one load may hold at once under a ceiling of MaxPixels
// pixels; 0 (no ceiling) gives no budget.
int64_t LoadBudget(int64_t MaxPixels);

// The most bytes a picture file within a ceiling of MaxPixels pixels is read
// for; 0 (no ceiling) gives no bound.
int64_t PictureInputLimit(int64_t MaxPixels);

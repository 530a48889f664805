/*
 * Turns an exception from a failed conversion into the message printed for it, and estimates the
 * pixel bytes an image needs so that an out-of-memory message can state a size. FailureMessage
 * tests the exception's type in a fixed order, and the first case that matches decides the
 * wording; PixelBytes supplies its NeededBytes.
 */
#include "cli/Failure.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "palettra/LuDIB.h"
#include "palettra/toolkit/core/Exception.h"

namespace {

// The exception types treated as a failed allocation.
bool IsMemoryFailure(const std::exception& E) {
  return dynamic_cast<const std::bad_alloc*>(&E) || dynamic_cast<const EOutOfMemory*>(&E) ||
         dynamic_cast<const EOutOfResources*>(&E);
}

std::string MemoryReason(int64_t NeededBytes) {
  if (NeededBytes <= 0) return "Out of memory";
  constexpr int64_t kMegabyte = int64_t(1) << 20;
  // Rounds up: 1,048,577 bytes is one megabyte plus one byte, so it reads as 2 MB.
  const int64_t megabytes = NeededBytes / kMegabyte + (NeededBytes % kMegabyte != 0);
  return "Out of memory: the image needs " + std::to_string(megabytes) + " MB";
}

}  // namespace

std::string FailureMessage(const std::exception& E, int64_t NeededBytes) {
  // bad_alloc carries no library message, so the reason stands alone; it is tested before the cast
  // to the library's Exception.
  if (dynamic_cast<const std::bad_alloc*>(&E)) return MemoryReason(NeededBytes);
  const auto* own = dynamic_cast<const Exception*>(&E);
  // Exceptions from outside the library keep their own text.
  if (!own) return E.what();
  if (IsMemoryFailure(E)) return own->Message() + ": " + MemoryReason(NeededBytes);
  if (dynamic_cast<const ELuDIBCompressionFailed*>(&E))
    return "run-length encoding would make the image larger than uncompressed; --fallback writes it "
           "uncompressed instead (" +
           own->Message() + ")";
  if (dynamic_cast<const ELuDIBTooLarge*>(&E) || dynamic_cast<const ELuDIBInputTooLong*>(&E) ||
      dynamic_cast<const ELuDIBOverBudget*>(&E))
    return own->Message() + " (--max-pixels N sets it; 0: no ceiling)";
  // Open and create errors already end with the system's reason.
  const auto* stream = dynamic_cast<const EStreamError*>(&E);
  if (stream && stream->SystemError() != 0 && !dynamic_cast<const EFOpenError*>(&E) &&
      !dynamic_cast<const EFCreateError*>(&E))
    return own->Message() + ": " + std::strerror(stream->SystemError());
  return own->Message();
}

int64_t PixelBytes(int64_t Width, int64_t Height, int BitCount) {
  const int64_t w = std::llabs(Width), h = std::llabs(Height);
  if (w == 0 || h == 0 || BitCount <= 0) return 0;
  // Rows are padded to 32 bits. For example, 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 gives
  // 3 words, and that is 12 bytes.
  const int64_t stride = (w * BitCount + 31) / 32 * 4;
  // Saturates instead of overflowing when stride times h would pass INT64_MAX.
  if (stride > INT64_MAX / h) return INT64_MAX;
  return stride * h;
}

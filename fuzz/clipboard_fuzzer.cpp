// The packed-DIB (clipboard) reader, compared with the BMP reader, followed by
// a conversion of the loaded image.
//
// Input: the target format (byte 0, modulo 8), the method (byte 1, bit 0),
// the mask colour (byte 2, as in bmp_convert_fuzzer), then the block's bytes.
// What is checked:
// - a refused block leaves the previous image, no pixel block, and the
//   caller's global block unlocked and unfreed;
// - for the header kinds both readers share (40-byte headers with the
//   compressions their bit count defines, core headers of 1, 4, 8 and 24
//   bits) the block
//   loads exactly when the same bytes behind a file header load from a
//   stream, and to the same image (a block keeps whatever follows its rows);
// - a loaded image is consistent, survives file and clipboard round trips,
//   and its conversion keeps every promise of ImageChecks.h.
#include <cstring>
#include <vector>

#include "dib/LuFileMap.h"
#include "dib/bmp/format.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/ImageChecks.h"
#include "toolkit/core/GlobalMemory.h"
#include "toolkit/core/Stream.h"

namespace {

// The header kinds and compressions both readers define the same way.
// (Other compressions of 1 to 24 bits load for both but the image cannot be
// classified; a block need not hold rows for them, a file must.)
bool SharedHeaderKind(const uint8_t* Block, size_t Size) {
  if (Size < 16) return false;
  const uint32_t headerSize = bmp::ReadU32(Block);
  if (headerSize == bmp::kCoreHeaderSize) {
    const int bits = bmp::ReadU16(Block + 10);
    return bits == 1 || bits == 4 || bits == 8 || bits == 24;
  }
  if (headerSize != bmp::kInfoHeaderSize || Size < 20) return false;
  const int bits = bmp::ReadU16(Block + 14);
  const uint32_t c = bmp::ReadU32(Block + 16);
  if (bits == 16 || bits == 32) return c == BI_RGB || c == BI_BITFIELDS;
  return c == BI_RGB || (c == BI_RLE8 && bits == 8) || (c == BI_RLE4 && bits == 4);
}

// The same bytes as a BMP file: a file header whose size covers them and
// whose pixel offset (0) is ignored.
bool LoadsAsFile(const uint8_t* Block, size_t Size, TLuInternalDIB& Dib) {
  std::vector<uint8_t> file(bmp::kFileHeaderSize + Size);
  bmp::WriteU16(file.data(), bmp::kSignature);
  bmp::WriteU32(file.data() + 2, uint32_t(file.size()));
  if (Size > 0) std::memcpy(file.data() + bmp::kFileHeaderSize, Block, Size);
  TMemoryStream stream(std::move(file));
  try {
    Dib.LoadFromStream(&stream);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TFuzzInput in(Data, Size);
  const auto target = TLuPixelFormat(in.U8() % 8);
  const auto mode = TLuConvertMode(in.U8() & 1);
  const uint8_t maskSelector = in.U8();
  const uint8_t* bytes = in.Rest();
  const size_t size = in.RestSize();

  const int64_t globals = LiveGlobalBlockCount();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block != nullptr) std::memcpy(TGlobalLock(block).Memory(), bytes, size);

  TLuInternalDIB dib;
  const TSnapshot initial(dib);
  const int64_t live = LiveFileMapCount();
  bool loaded = true;
  try {
    dib.LoadFromClipboardFormat(block);
  } catch (const Exception&) {
    loaded = false;
  }
  FUZZ_CHECK(block == nullptr || block->LockCount == 0, "block left locked");
  GlobalFree(block);
  FUZZ_CHECK(LiveGlobalBlockCount() == globals, "global block count");
  FUZZ_CHECK(LiveFileMapCount() == live, "load changed the number of blocks");

  if (SharedHeaderKind(bytes, size)) {
    TLuInternalDIB fromFile;
    FUZZ_CHECK(LoadsAsFile(bytes, size, fromFile) == loaded, "clipboard and file readers disagree");
    if (loaded) {
      const TLuDIBData& a = dib.Data;
      const TLuDIBData& b = fromFile.Data;
      FUZZ_CHECK(std::memcmp(&a.Header, &b.Header, sizeof a.Header) == 0, "readers give different headers");
      FUZZ_CHECK(std::memcmp(a.Colors, b.Colors, sizeof a.Colors) == 0, "readers give different colours");
      FUZZ_CHECK(a.BitsSize >= b.BitsSize && std::memcmp(a.Bits, b.Bits, size_t(b.BitsSize)) == 0,
                 "readers give different pixels");
    }
  }
  if (!loaded) {
    FUZZ_CHECK(initial.SameAs(dib), "refused block changed the previous image");
    return 0;
  }
  CheckConsistent(dib, false);
  if (!CheckClassifiable(dib, target)) return 0;
  CheckRoundTrips(dib);
  CheckConversion(dib, target, mode, maskSelector);
  return 0;
}

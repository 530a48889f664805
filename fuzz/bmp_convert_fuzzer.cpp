// The BMP reader followed by a conversion of the loaded image.
//
// Input: the target format (byte 0, modulo 8), the method (byte 1, bit 0),
// the mask colour (byte 2: white, black, or colour-table entry byte - 2),
// then a BMP file. What is checked:
// - a refused file leaves the previous image and no block behind, and is
//   refused with a library exception;
// - a loaded image is consistent (sizes, colour count) and comes back
//   identical after being written as a file or a clipboard block and read
//   again;
// - the conversion keeps every promise of ImageChecks.h.
#include <vector>

#include "dib/LuFileMap.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/ImageChecks.h"
#include "toolkit/core/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TFuzzInput in(Data, Size);
  const auto target = TLuPixelFormat(in.U8() % 8);
  const auto mode = TLuConvertMode(in.U8() & 1);
  const uint8_t maskSelector = in.U8();

  TLuInternalDIB dib;
  const TSnapshot initial(dib);
  const int64_t live = LiveFileMapCount();
  TMemoryStream stream(std::vector<uint8_t>(in.Rest(), in.Rest() + in.RestSize()));
  try {
    dib.LoadFromStream(&stream);
  } catch (const Exception&) {
    FUZZ_CHECK(initial.SameAs(dib), "refused file changed the previous image");
    FUZZ_CHECK(LiveFileMapCount() == live, "refused file left a block behind");
    return 0;
  }
  FUZZ_CHECK(LiveFileMapCount() == live, "load changed the number of blocks");
  CheckConsistent(dib, true);
  if (!CheckClassifiable(dib, target)) return 0;
  CheckRoundTrips(dib);
  CheckConversion(dib, target, mode, maskSelector);
  return 0;
}

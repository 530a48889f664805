// The application facade: its options reach the library as the converter's
// do (the mask colour given as 0xRRGGBB, the fallback of an encoding that
// does not pay), and a failure is a palettra::Error with the library's
// message that leaves an existing output as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "palettra/palettra.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::Bmp24;

using Bytes = std::vector<std::uint8_t>;


Bytes NoiseBmp(int32_t W, int32_t H) {
  std::mt19937 rng(7);
  return Bmp24(W, H, [&rng](int32_t, int32_t) { return std::uint32_t(rng() & 0xFFFFFF); });
}

Bytes ReadFile(const std::filesystem::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t LE32(const Bytes& B, size_t At) {
  return std::uint32_t(B[At]) | std::uint32_t(B[At + 1]) << 8 | std::uint32_t(B[At + 2]) << 16 |
         std::uint32_t(B[At + 3]) << 24;
}
std::uint16_t BitCountOf(const Bytes& Bmp) { return std::uint16_t(Bmp[28] | Bmp[29] << 8); }
std::uint32_t CompressionOf(const Bytes& Bmp) { return LE32(Bmp, 30); }

TEST(Facade, MaskColourIsReadAsRedGreenBlue) {
  // Left half 0x123456, right half its byte-swapped twin 0x563412: only the
  // half in the mask colour may turn white.
  const Bytes source = Bmp24(16, 2, [](int32_t x, int32_t) { return x < 8 ? 0x123456u : 0x563412u; });
  palettra::ConvertOptions options;
  options.format = palettra::Format::Bpp1;
  options.maskColor = 0x123456;
  const Bytes out = palettra::convert(source, options);
  ASSERT_EQ(BitCountOf(out), 1);
  const size_t table = 14 + LE32(out, 14);
  const size_t pixels = LE32(out, 10);
  auto colourOfIndex = [&](int index) {
    const std::uint8_t* q = out.data() + table + size_t(index) * 4;
    return std::uint32_t(q[2]) << 16 | std::uint32_t(q[1]) << 8 | q[0];
  };
  // Row 0 of the file; 16 pixels in two bytes, the left pixel in the top bit.
  EXPECT_EQ(colourOfIndex(out[pixels] >> 7), 0xFFFFFFu);
  EXPECT_EQ(colourOfIndex(out[pixels + 1] & 1), 0x000000u);
}

TEST(Facade, MethodsAndDitherReachTheReduction) {
  // Twelve colours fit 4 bits: Exact and Auto keep them (biClrUsed 12); a
  // twentieth-colour picture is refused by Exact and reduced by Best under Auto.
  const Bytes few = Bmp24(40, 6, [](int32_t x, int32_t y) { return std::uint32_t((x / 4 + y) % 12) * 0x151515u; });
  const Bytes many = Bmp24(40, 6, [](int32_t x, int32_t y) { return std::uint32_t((x / 2 + y) % 20) * 0x0C0C0Cu; });
  auto run = [](const Bytes& Source, palettra::Method M, bool Dither = false) {
    palettra::ConvertOptions options;
    options.format = palettra::Format::Bpp4;
    options.method = M;
    options.dither = Dither;
    return palettra::convert(Source, options);
  };
  const Bytes exact = run(few, palettra::Method::Exact);
  EXPECT_EQ(LE32(exact, 46), 12u);  // biClrUsed
  EXPECT_EQ(run(few, palettra::Method::Auto), exact);
  try {
    run(many, palettra::Method::Exact);
    ADD_FAILURE() << "20 colours kept in 4 bits";
  } catch (const palettra::Error& e) {
    EXPECT_STREQ(e.what(), "20 colours do not fit in a 4-bit palette");
  }
  EXPECT_EQ(run(many, palettra::Method::Auto), run(many, palettra::Method::Best));
  const Bytes noise = NoiseBmp(32, 16);
  EXPECT_NE(run(noise, palettra::Method::Fine, true), run(noise, palettra::Method::Fine, false));
  // Best refines Fine's palette: on noise the entries move.
  EXPECT_NE(run(noise, palettra::Method::Best), run(noise, palettra::Method::Fine));
}

TEST(Facade, RunLengthThatDoesNotPayFailsOrFallsBack) {
  const Bytes noise = NoiseBmp(64, 32);
  palettra::ConvertOptions options;
  options.format = palettra::Format::Rle8;
  try {
    palettra::convert(noise, options);
    FAIL() << "an RLE8 encoding of noise was accepted";
  } catch (const palettra::Error& e) {
    EXPECT_STREQ(e.what(), "Convert8BitRGBTo8BitRLE: Compression Failed");
  }
  options.fallback = true;
  const Bytes out = palettra::convert(noise, options);
  EXPECT_EQ(BitCountOf(out), 8);
  EXPECT_EQ(CompressionOf(out), 0u);
}

TEST(Facade, FailureLeavesTheExistingOutputAndNoTemporary) {
  const testing_support::TempDir dir;
  const std::string bad = dir.Write("bad.bmp", {'B', 'M', 0, 0});
  const std::string output = dir.Write("out.bmp", {'o', 'l', 'd'});
  try {
    palettra::convertFile(bad, output, {});
    FAIL() << "a cut file converted";
  } catch (const palettra::Error& e) {
    EXPECT_STRNE(e.what(), "");
  }
  EXPECT_EQ(ReadFile(output), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);

  const std::string good = dir.Write("good.bmp", NoiseBmp(8, 8));
  palettra::convertFile(good, output, {.format = palettra::Format::Bpp8});
  EXPECT_EQ(ReadFile(output), palettra::convert(ReadFile(good), {.format = palettra::Format::Bpp8}));
}

}  // namespace

// Writes the seed corpora of the fuzz targets, built from the test fixtures:
// the sample file of each kind, random images encoded by the library's own
// RLE encoders, and drawing calls that stretch, shrink, mirror and clip.
// Usage: fuzz_seeds OUTPUT_DIR; each target's seeds go to OUTPUT_DIR/<target>.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dib/convert/rle.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/Records.h"
#include "tests/support/SampleFiles.h"

namespace fs = std::filesystem;
using namespace testing_support;
using Bytes = std::vector<uint8_t>;

namespace {

// Appends the low 16 bits of v, low byte first; higher bits are dropped.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// Appends four bytes with the low byte first, the order TFuzzInput reads them back in.
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// The target's parameter bytes followed by its data.
Bytes Prefixed(std::initializer_list<uint8_t> Prefix, const Bytes& Data) {
  Bytes out(Prefix);
  // The prefix stays at the front and the data is copied after it, so byte Prefix.size() of the
  // result is the first data byte.
  out.resize(Prefix.size() + Data.size());
  std::copy(Data.begin(), Data.end(), out.begin() + std::ptrdiff_t(Prefix.size()));
  return out;
}

std::string Slug(std::string Name) {
  // Every character that is not a letter or digit becomes an underscore, so "rle 8.bmp" becomes
  // "rle_8_bmp" and works as a file name.
  for (char& c : Name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return Name;
}

// Creates its directory on construction. Each Add writes one file and counts it, even when the
// write fails or an earlier seed had the same name; a repeated name overwrites the earlier file.
class TCorpus {
 public:
  explicit TCorpus(const fs::path& Dir) : FDir(Dir) { fs::create_directories(Dir); }
  void Add(const std::string& Name, const Bytes& Data) {
    std::ofstream(FDir / Name, std::ios::binary).write(reinterpret_cast<const char*>(Data.data()),
                                                       std::streamsize(Data.size()));
    ++FCount;
  }
  int Count() const { return FCount; }

 private:
  fs::path FDir;
  int FCount = 0;
};

// A random image of few levels, so that its runs make the encoders succeed.
Bytes EncodedStream(std::mt19937& Rng, int Bits, int32_t Width, int32_t Height) {
  OwnedRecord image = RandomRecord(Rng, Width, Height, Bits, 3);
  TLuDIBData encoded{};
  try {
    if (Bits == 8) Convert8BitRGBTo8BitRLE(image.Data, encoded);
    else Convert4BitRGBTo4BitRLE(image.Data, encoded);
  } catch (const ELuDIBCompressionFailed&) {
    // When the encoder refuses, the two bytes 0 and 1 are returned, so the caller still gets a
    // non-empty block.
    return {0, 1};
  }
  OwnedRecord owned(encoded);
  // The encoded pixels are copied out of the owned record before it goes out of scope.
  return Bytes(owned.Data.Pixels(), owned.Data.Pixels() + owned.Data.BitsSize);
}

void BmpConvertSeeds(TCorpus& Corpus, std::mt19937& Rng) {
  // Every file to every target, alternating the method and the mask colour.
  for (const SampleFile& file : SampleFiles()) {
    const Bytes bmp = file.Bytes();
    for (uint8_t target = 0; target < 8; ++target) {
      // The mask selector cycles 0, 1, 5 over the targets, giving white, black and colour-table
      // entry 3. The method byte is the target's low bit.
      const uint8_t mask = uint8_t(target % 3 == 2 ? 5 : target % 3);
      Corpus.Add(Slug(file.Name) + "_to_" + std::to_string(target),
                 Prefixed({target, uint8_t(target & 1), mask}, bmp));
    }
  }
  // Larger RLE files whose streams come from the encoders.
  for (int bits : {8, 4}) {
    BmpLayout s;
    s.Width = 23;
    s.Height = 9;
    s.BitCount = uint16_t(bits);
    s.Compression = bits == 8 ? BI_RLE8 : BI_RLE4;
    s.Colors = RampColors(bits == 8 ? 256 : 16);
    s.Pixels = EncodedStream(Rng, bits, s.Width, s.Height);
    // SizeImage is set to the encoded stream's length, which depends on the random image.
    s.SizeImage = uint32_t(s.Pixels.size());
    const Bytes bmp = BuildBmp(s);
    for (uint8_t target : {0, 1, 3, 5, 6}) {
      // Each encoded file goes to five of the eight targets, with method 0 and mask selector 2,
      // which is colour-table entry 0.
      Corpus.Add("encoded_rle" + std::to_string(bits) + "_to_" + std::to_string(target), Prefixed({target, 0, 2}, bmp));
    }
  }
}

// Packed DIBs: the sample files without their 14-byte file header.
void ClipboardSeeds(TCorpus& Corpus, std::mt19937&) {
  for (const SampleFile& file : SampleFiles()) {
    const Bytes bmp = file.Bytes();
    // Dropping the first 14 bytes removes the file header and leaves the info header, colours and
    // pixels that a clipboard block holds.
    const Bytes packed(bmp.begin() + 14, bmp.end());
    for (uint8_t target = 0; target < 8; ++target)
      Corpus.Add(Slug(file.Name) + "_to_" + std::to_string(target), Prefixed({target, uint8_t(target & 1), 0}, packed));
  }
}

void RleSeeds(TCorpus& Corpus, std::mt19937& Rng) {
  struct Geometry {
    int32_t Width, Height;
  };
  for (int bits : {8, 4})
    for (Geometry g : {Geometry{1, 1}, Geometry{5, 3}, Geometry{16, 4}, Geometry{33, 7}, Geometry{70, 2}})
      for (bool topDown : {false, true}) {
        // The first byte has bit 0 set for 4 bits and bit 1 set for top-down. Width and height
        // follow as 16 bits each, then the encoded stream.
        Bytes seed{uint8_t((bits == 4 ? 1 : 0) | (topDown ? 2 : 0))};
        Put16(seed, uint32_t(g.Width));
        Put16(seed, uint32_t(g.Height));
        const Bytes stream = EncodedStream(Rng, bits, g.Width, g.Height);
        seed.insert(seed.end(), stream.begin(), stream.end());
        Corpus.Add("rle" + std::to_string(bits) + "_" + std::to_string(g.Width) + "x" + std::to_string(g.Height) +
                       (topDown ? "_top_down" : ""),
                   seed);
      }
  // The hand-written streams of the sample files use every code.
  for (const SampleFile& file : SampleFiles()) {
    if (file.Layout != SampleLayout::Rle) continue;
    // The sample streams are written with bit 1 clear, so every one is a bottom-up seed.
    Bytes seed{uint8_t(file.Bmp.BitCount == 4 ? 1 : 0)};
    Put16(seed, uint32_t(file.Bmp.Width));
    Put16(seed, uint32_t(file.Bmp.Height));
    seed.insert(seed.end(), file.Bmp.Pixels.begin(), file.Bmp.Pixels.end());
    Corpus.Add("sample_" + Slug(file.Name), seed);
  }
}

void StretchSeeds(TCorpus& Corpus, std::mt19937&) {
  struct Call {
    const char* Name;
    int32_t Coords[8];  // XDest, YDest, DestWidth, DestHeight, XSrc, YSrc, SrcWidth, SrcHeight
    uint32_t Rop;
  };
  const Call calls[] = {
      {"copy", {0, 0, 5, 3, 0, 0, 5, 3}, SRCCOPY},
      {"enlarge", {1, 2, 17, 11, 0, 0, 5, 3}, SRCCOPY},
      {"shrink", {0, 0, 2, 1, 0, 0, 5, 3}, NOTSRCCOPY},
      {"mirror", {10, 8, -9, -6, 0, 0, 5, 3}, SRCINVERT},
      {"clip", {-3, -2, 70, 70, 1, 1, 3, 2}, SRCAND},
      {"source_mirror", {0, 0, 8, 8, 4, 2, -4, -2}, SRCPAINT},
      {"dest_only", {2, 2, 6, 6, 0, 0, 1, 1}, DSTINVERT},
      {"pattern", {0, 0, 9, 9, 0, 0, 5, 3}, 0x00F00021},
  };
  const auto samples = SampleFiles();
  int i = 0;
  for (const SampleFile& file : samples) {
    // Core-header and bitfield samples are skipped; every other sample gets one seed for each of
    // the eight calls.
    if (file.Layout == SampleLayout::Core || file.Layout == SampleLayout::Bitfields) continue;
    const BmpLayout& s = file.Bmp;
    for (const Call& call : calls) {
      // The three leading bytes vary with the seed number: the first cycles 0 to 4, the second 12
      // to 31, and the third 9 to 21, with bit 7 set for odd numbers.
      Bytes seed{uint8_t(i % 5), uint8_t(12 + i % 20), uint8_t((9 + i % 13) | (i % 2 ? 0x80 : 0))};
      // i is advanced before the height is written, so the first seed uses i = 1 and keeps a
      // positive height, while i = 3, 6 and so on get a negated one.
      ++i;
      for (int32_t c : call.Coords) Put32(seed, uint32_t(c));
      Put32(seed, call.Rop);
      Put32(seed, uint32_t(s.Width));
      Put32(seed, uint32_t(i % 3 == 0 ? -s.Height : s.Height));
      Put16(seed, s.BitCount);
      Put32(seed, s.Compression);
      Put32(seed, uint32_t(s.Colors.size()));
      // Colour entries are written blue, green, red and a zero byte, four bytes each.
      for (const RGBQUAD& c : s.Colors) seed.insert(seed.end(), {c.rgbBlue, c.rgbGreen, c.rgbRed, 0});
      seed.insert(seed.end(), s.Pixels.begin(), s.Pixels.end());
      Corpus.Add(Slug(file.Name) + "_" + call.Name, seed);
    }
  }
}

// Command lines, arguments separated by NUL bytes.
void CliOptionsSeeds(TCorpus& Corpus, std::mt19937&) {
  const std::vector<std::vector<std::string>> lines = {
      {"in.bmp", "out.bmp"},
      {"-f", "8rle", "-m", "fine", "in.bmp", "out.bmp"},
      {"-qvf4rle", "--fallback", "--force", "-", "-"},
      {"--format=halftone-bw", "--mask-color", "#00FF80", "a.bmp", "b.bmp"},
      {"--out-dir", "converted", "a.bmp", "b.bmp", "c.bmp", "--method=normal"},
      {"--info", "a.bmp", "-"},
      {"-h", "--version"},
      {"--", "-f", "-q"},
  };
  int i = 0;
  for (const auto& line : lines) {
    Bytes seed;
    for (size_t k = 0; k < line.size(); ++k) {
      // NUL bytes go only between arguments, because the fuzzer ends the last word at the end of
      // the input.
      if (k > 0) seed.push_back(0);
      seed.insert(seed.end(), line[k].begin(), line[k].end());
    }
    Corpus.Add("line_" + std::to_string(i++), seed);
  }
}

// Small pictures of every kind the readers tell apart, behind the six
// parameter bytes (8-bit target, fine method, white mask, grey background).
void PictureSeeds(TCorpus& Corpus, std::mt19937& Rng) {
  const Bytes parameters = {3, 1, 0, 0x80, 0x80, 0x80};
  auto add = [&](const std::string& Name, const Bytes& File) {
    Bytes seed = parameters;
    seed.insert(seed.end(), File.begin(), File.end());
    Corpus.Add(Name, seed);
  };
  const int w = 9, h = 6;
  // The samples are random, so each run's pictures differ only if the generator's seed changes.
  Raster rgb{w, h, 3, Bytes(size_t(w) * h * 3)}, rgba{w, h, 4, Bytes(size_t(w) * h * 4)};
  for (auto& v : rgb.Samples) v = uint8_t(Rng());
  for (auto& v : rgba.Samples) v = uint8_t(Rng());
  std::vector<std::array<uint8_t, 3>> palette;
  for (int i = 0; i < 16; ++i) palette.push_back({uint8_t(Rng()), uint8_t(Rng()), uint8_t(Rng())});
  Bytes indices(size_t(w) * h);
  for (auto& v : indices) v = uint8_t(Rng() % 16);

  PngPicture png{w, h, 3, 4, true, {}, palette, {0, 128}, {}};
  for (uint8_t v : indices) png.Samples.push_back(v);
  add("png_palette4_interlaced_trns", EncodePng(png));
  png = PngPicture{w, h, 6, 16, false, {}, {}, {}, {}};
  for (int i = 0; i < w * h * 4; ++i) png.Samples.push_back(uint16_t(Rng()));
  add("png_rgba16", EncodePng(png));
  png = PngPicture{w, h, 0, 2, false, {}, {}, {}, {1}};
  for (int i = 0; i < w * h; ++i) png.Samples.push_back(uint16_t(Rng() % 4));
  add("png_grey2_key", EncodePng(png));
  add("jpeg_progressive", EncodeJpeg(rgb, 80, true));
  // The grey raster reuses the first w * h random RGB bytes as its samples.
  Raster grey{w, h, 1, Bytes(rgb.Samples.begin(), rgb.Samples.begin() + w * h)};
  add("jpeg_grey", EncodeJpeg(grey, 80, false));
  // The CMYK raster reuses the RGBA samples, four per pixel.
  Raster cmyk{w, h, 4, rgba.Samples};
  add("jpeg_cmyk", EncodeJpeg(cmyk, 80, false));
  add("gif_animated_transparent", EncodeGif(w, h, palette, {indices, indices}, 3, true));
  add("webp_lossless_alpha", EncodeWebP(rgba, true));
  add("webp_lossy", EncodeWebP(rgb, false, 50));
  TiffPage page{w, h, 8, 3, 2, -1, {}, {}, 5};
  for (uint8_t v : rgb.Samples) page.Samples.push_back(v);
  TiffPage palettePage{w, h, 4, 1, 3, -1, {}, {}, 1};
  for (uint8_t v : indices) palettePage.Samples.push_back(v);
  // The colour map holds all red entries, then all green, then all blue, each scaled by 257 so
  // that 255 becomes 65535.
  for (int c = 0; c < 3; ++c)
    for (const auto& e : palette) palettePage.ColorMap.push_back(uint16_t(e[size_t(c)] * 257));
  add("tiff_rgb_lzw_then_palette", EncodeTiff({page, palettePage}));
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument is accepted; anything else prints the usage and exits with 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const fs::path out(argv[1]);
  // The fixed seed makes the corpora the same on every run. The generator is shared by the targets
  // in list order, so reordering the list changes the random bytes of later targets.
  std::mt19937 rng(1);
  struct Target {
    const char* Name;
    void (*Make)(TCorpus&, std::mt19937&);
  };
  for (Target t : {Target{"bmp_convert_fuzzer", BmpConvertSeeds}, Target{"clipboard_fuzzer", ClipboardSeeds},
                   Target{"rle_fuzzer", RleSeeds}, Target{"stretch_fuzzer", StretchSeeds},
                   Target{"cli_options_fuzzer", CliOptionsSeeds}, Target{"picture_fuzzer", PictureSeeds}}) {
    // Each target writes into its own subdirectory, which the TCorpus constructor creates.
    TCorpus corpus(out / t.Name);
    t.Make(corpus, rng);
    std::printf("%s: %d seeds\n", t.Name, corpus.Count());
  }
  return 0;
}

// The converter under hostile conditions: outputs that are devices or pipes,
// names that are too long or hold control characters, a standard output
// that cannot be written, a file-size limit, too little memory, and rivals
// racing for one output name. Each row runs the built binary and checks the
// exit status, the exact message and what is left on disk.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <zlib.h>

#include <chrono>
#include <thread>

#include "dib/LuFileMap.h"
#include "palettra/LuDIB.h"
#include "tests/cli/CliHarness.h"
#include "tests/support/PictureFixtures.h"

using namespace cli_test;

namespace {

using testing_support::TinyRle8;

const Bytes kPrevious{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'};

// A 4 x 2 palette picture of 256 colours, every pixel a different index;
// OffBitsAtHeaderEnd writes bfOffBits as if the colour table were not there.
Bytes PaletteBmp(uint32_t HeaderSize, bool OffBitsAtHeaderEnd) {
  testing_support::BmpLayout layout;
  layout.HeaderSize = HeaderSize;
  layout.Width = 4;
  layout.Height = 2;
  layout.BitCount = 8;
  layout.Colors = testing_support::RampColors(256);
  layout.Pixels = {10, 60, 110, 160, 200, 230, 250, 5};
  if (OffBitsAtHeaderEnd) layout.OffBits = 14 + HeaderSize;
  return testing_support::BuildBmp(layout);
}

// The converted file must be what the same picture with a true offset gives.
void ConvertsLikeATrueOffset(const fs::path& Dir, uint32_t HeaderSize) {
  WriteBytes(Dir / "true.bmp", PaletteBmp(HeaderSize, false));
  ASSERT_EQ(RunCli({"true.bmp", "expected.bmp"}, {}, Dir).Status, 0);
  EXPECT_EQ(ReadBytes(Dir / "out.bmp"), ReadBytes(Dir / "expected.bmp"));
}

bool IsRoot() { return ::geteuid() == 0; }

mode_t KindOf(const fs::path& Path) {
  struct stat st {};
  return ::lstat(Path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

struct HostileCase {
  const char* Name;
  // Puts the files in place and says how to run the converter; a null
  // invocation skips the row (what it needs is not available here).
  std::optional<Invocation> (*Prepare)(const fs::path& Dir);
  int Status;
  const char* Err;
  // What must hold on disk afterwards; may be null.
  void (*Check)(const fs::path& Dir);
  // The message, when it holds a library text made at run time (Err null).
  std::string (*ErrFrom)() = nullptr;
  // What standard output must hold, when it is checked; may be null.
  const char* Out = nullptr;
};

// The converter's line for an image over the ceiling: the library's own
// message, then how to change the ceiling.
std::string TooLargeLine(const std::string& File, int64_t Width, int64_t Height, int64_t Ceiling) {
  return "palettra-convert: " + File + ": " + ELuDIBTooLarge(Width, Height, Ceiling).Message() +
         " (--max-pixels N sets it; 0: no ceiling)\n";
}

std::string InputTooLongLine(const std::string& File, int64_t Ceiling) {
  return "palettra-convert: " + File + ": " + ELuDIBInputTooLong(PictureInputLimit(Ceiling), Ceiling).Message() +
         " (--max-pixels N sets it; 0: no ceiling)\n";
}

// The line for a picture whose load would hold Bytes at once, more than the
// default ceiling's budget.
std::string OverBudgetLine(const std::string& File, int64_t Width, int64_t Height, int64_t Bytes) {
  constexpr int64_t kCeiling = int64_t(1) << 28;
  return "palettra-convert: " + File + ": " +
         ELuDIBOverBudget(Width, Height, Bytes, LoadBudget(kCeiling), kCeiling).Message() +
         " (--max-pixels N sets it; 0: no ceiling)\n";
}

const Bytes kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

void PutBigEndian32(Bytes& Out, uint32_t Value) {
  for (int shift = 24; shift >= 0; shift -= 8) Out.push_back(uint8_t(Value >> shift));
}

void PutPngChunk(Bytes& Png, const char* Type, const Bytes& Data) {
  PutBigEndian32(Png, uint32_t(Data.size()));
  const size_t start = Png.size();
  Png.insert(Png.end(), Type, Type + 4);
  Png.insert(Png.end(), Data.begin(), Data.end());
  PutBigEndian32(Png, uint32_t(crc32(0, Png.data() + start, uInt(Png.size() - start))));
}

// A 16384 x 16384 8-bit RGB PNG cut a few bytes into its image data.
Bytes CutHugePng() {
  Bytes png = kPngSignature;
  Bytes ihdr;
  PutBigEndian32(ihdr, 16384);
  PutBigEndian32(ihdr, 16384);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  PutPngChunk(png, "IHDR", ihdr);
  PutPngChunk(png, "IDAT", {0x78, 0x01, 0, 0, 0, 0, 0, 0});
  png.resize(png.size() - 6);
  return png;
}

// An interlaced 16-bit RGBA PNG of Width x Height clear pixels (all zero),
// deflated as it is made.
Bytes ClearInterlacedPng(uint32_t Width, uint32_t Height) {
  static constexpr uint32_t kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
  static constexpr uint32_t kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
  uint64_t raw = 0;  // each pass's rows: a filter byte and 8 bytes a pixel
  for (int p = 0; p < 7; ++p) {
    const uint64_t w = (Width - kStart[p][0] + kStep[p][0] - 1) / kStep[p][0];
    const uint64_t h = (Height - kStart[p][1] + kStep[p][1] - 1) / kStep[p][1];
    if (w > 0) raw += h * (1 + 8 * w);
  }
  z_stream z{};
  deflateInit(&z, 1);
  Bytes zeros(size_t(1) << 20, 0), data(size_t(1) << 20);
  Bytes deflated;
  for (int flush = Z_NO_FLUSH; flush != Z_FINISH;) {
    z.next_in = zeros.data();
    z.avail_in = uInt(std::min<uint64_t>(raw, zeros.size()));
    raw -= z.avail_in;
    flush = raw == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = data.data();
      z.avail_out = uInt(data.size());
      deflate(&z, flush);
      deflated.insert(deflated.end(), data.data(), z.next_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  Bytes png = kPngSignature;
  Bytes ihdr;
  PutBigEndian32(ihdr, Width);
  PutBigEndian32(ihdr, Height);
  ihdr.insert(ihdr.end(), {16, 6, 0, 0, 1});
  PutPngChunk(png, "IHDR", ihdr);
  PutPngChunk(png, "IDAT", deflated);
  PutPngChunk(png, "IEND", {});
  return png;
}

// A 16384 x 16384 24-bit BMP of its two headers alone.
Bytes HugeBmpHeader() {
  Bytes bmp{'B', 'M', 54, 0, 0, 0x30, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
  const Bytes info{0, 0x40, 0, 0, 0, 0x40, 0, 0, 1, 0, 24, 0};
  bmp.insert(bmp.end(), info.begin(), info.end());
  bmp.resize(54, 0);
  return bmp;
}

// An uncompressed-looking CMYK TIFF of 16384 x 16384 in one deflated strip
// (of a few bytes, never read): libtiff would render it through a raster of
// the whole page beside the strip decoded whole.
Bytes HugeCmykTiff() {
  Bytes tiff{'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&tiff](uint32_t V) { tiff.insert(tiff.end(), {uint8_t(V), uint8_t(V >> 8)}); };
  auto put32 = [&](uint32_t V) { put16(V & 0xFFFF), put16(V >> 16); };
  struct Entry { uint16_t Tag, Type; uint32_t Count, Value; };
  constexpr uint32_t kEntries = 10, kBits = 8 + 2 + kEntries * 12 + 4, kStrip = kBits + 8;
  const Entry entries[kEntries] = {{256, 4, 1, 16384}, {257, 4, 1, 16384}, {258, 3, 4, kBits},
                                   {259, 3, 1, 8},     {262, 3, 1, 5},     {273, 4, 1, kStrip},
                                   {277, 3, 1, 4},     {278, 4, 1, 16384}, {279, 4, 1, 16},
                                   {284, 3, 1, 1}};
  put16(kEntries);
  for (const Entry& e : entries) {
    put16(e.Tag), put16(e.Type), put32(e.Count);
    if (e.Type == 3 && e.Count == 1) put16(e.Value), put16(0);
    else put32(e.Value);
  }
  put32(0);
  for (int i = 0; i < 4; ++i) put16(8);
  tiff.insert(tiff.end(), {0x78, 0x9c, 0x03, 0x00, 0, 0, 0, 1});
  tiff.resize(tiff.size() + 8, 0);
  return tiff;
}

// A GIF whose logical screen is 1 x 1 and whose one frame is 65535 x 65535
// (a few bytes of data: decoding it would fail, later, on the data).
Bytes HugeFrameGif() {
  Bytes gif{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  const Bytes frame{0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x4C, 0x01, 0, 0x3B};
  gif.insert(gif.end(), frame.begin(), frame.end());
  return gif;
}

// A progressive JPEG of 16384 x 16384 pixels (greyscale, or CMYK of four
// components) and Scans scans of one byte each: the markers are right, the
// entropy data is not (it is never reached).
Bytes ManyScansJpeg(int Scans, uint8_t Components = 1) {
  Bytes jpeg{0xFF, 0xD8};
  const Bytes tables{0xFF, 0xDB, 0, 67, 0};  // one quantisation table of ones
  jpeg.insert(jpeg.end(), tables.begin(), tables.end());
  jpeg.insert(jpeg.end(), 64, 1);
  Bytes frame{0xFF, 0xC2, 0, uint8_t(8 + 3 * Components), 8, 0x40, 0x00, 0x40, 0x00, Components};
  for (uint8_t c = 1; c <= Components; ++c) frame.insert(frame.end(), {c, 0x11, 0});
  jpeg.insert(jpeg.end(), frame.begin(), frame.end());
  const Bytes huffman{0xFF, 0xC4, 0, 20, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  jpeg.insert(jpeg.end(), huffman.begin(), huffman.end());
  const Bytes scan{0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 0, 0, 0x00};
  for (int i = 0; i < Scans; ++i) jpeg.insert(jpeg.end(), scan.begin(), scan.end());
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});
  return jpeg;
}

// A lossless WebP with alpha whose header says 16383 x 16383 (the bitstream
// after it is a 4 x 4 picture's: only the header is to be read).
Bytes HugeHeaderWebP() {
  testing_support::Raster small{4, 4, 4, Bytes(4 * 4 * 4, 0x80)};
  Bytes webp = testing_support::EncodeWebP(small, true);
  uint32_t bits = uint32_t(webp[21]) | uint32_t(webp[22]) << 8 | uint32_t(webp[23]) << 16 | uint32_t(webp[24]) << 24;
  bits = (bits & ~uint32_t(0x0FFFFFFF)) | 16382u | 16382u << 14;
  for (int i = 0; i < 4; ++i) webp[size_t(21 + i)] = uint8_t(bits >> (8 * i));
  return webp;
}

Invocation In(const fs::path& Dir, std::vector<std::string> Args) {
  Invocation run;
  run.Args = std::move(Args);
  run.Dir = Dir;
  return run;
}

// photo.png, 65 x 16 pixels, written by the converter itself.
std::optional<Invocation> WithPng(const fs::path& Dir, std::vector<std::string> Args) {
  WriteBytes(Dir / "photo.bmp", PhotoBmp(65, 16));
  if (RunCli({"photo.bmp", "photo.png"}, {}, Dir).Status != 0) return std::nullopt;
  fs::remove(Dir / "photo.bmp");
  return In(Dir, std::move(Args));
}

void PutPhoto(const fs::path& Dir) { WriteBytes(Dir / "photo.bmp", PhotoBmp()); }

// Run within 1 GiB of address space (not under the sanitizers, which
// reserve more than that for themselves).
std::optional<Invocation> Bounded(Invocation Run) {
#if !defined(__SANITIZE_ADDRESS__)
  Run.AddressSpaceLimit = rlim_t(1) << 30;
#endif
  return Run;
}

const HostileCase kCases[] = {
    // Outputs that are not regular files are never replaced, even with --force.
    {"fifo output with force",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       PutPhoto(Dir);
       ::mkfifo((Dir / "pipe").c_str(), 0644);
       return In(Dir, {"--force", "photo.bmp", "pipe"});
     },
     1, "palettra-convert: photo.bmp: 'pipe' is a FIFO, not a regular file; it is never replaced\n",
     [](const fs::path& Dir) { EXPECT_EQ(KindOf(Dir / "pipe"), mode_t(S_IFIFO)); }},
    {"symbolic link to a fifo",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       PutPhoto(Dir);
       ::mkfifo((Dir / "pipe").c_str(), 0644);
       fs::create_symlink("pipe", Dir / "link");
       return In(Dir, {"--force", "photo.bmp", "link"});
     },
     1, "palettra-convert: photo.bmp: 'link' is a FIFO, not a regular file; it is never replaced\n",
     [](const fs::path& Dir) { EXPECT_EQ(KindOf(Dir / "link"), mode_t(S_IFLNK)); }},
    {"character device with force",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       PutPhoto(Dir);
       // A null device of our own: were the refusal missing, the system's
       // /dev/null would be replaced.
       if (::mknod((Dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return std::nullopt;
       return In(Dir, {"--force", "photo.bmp", "null"});
     },
     1, "palettra-convert: photo.bmp: 'null' is a character device, not a regular file; it is never replaced\n",
     [](const fs::path& Dir) { EXPECT_EQ(KindOf(Dir / "null"), mode_t(S_IFCHR)); }},
    {"dangling symbolic link",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       PutPhoto(Dir);
       fs::create_symlink("nowhere/x.bmp", Dir / "link");
       return In(Dir, {"--force", "photo.bmp", "link"});
     },
     1,
     "palettra-convert: photo.bmp: 'link' is a symbolic link that leads nowhere, not a regular file; it is never "
     "replaced\n",
     [](const fs::path& Dir) { EXPECT_EQ(KindOf(Dir / "link"), mode_t(S_IFLNK)); }},

    // A standard output that cannot be written is a failure, in one line.
    {"help into a full device",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       Invocation run = In(Dir, {"--help"});
       run.Stdout = StdoutKind::Full;
       return run;
     },
     1, "palettra-convert: (standard output): Stream write error: No space left on device\n", nullptr},
    {"version with standard output closed",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       Invocation run = In(Dir, {"--version"});
       run.Stdout = StdoutKind::Closed;
       return run;
     },
     1, "palettra-convert: (standard output): Stream write error: Bad file descriptor\n", nullptr},
    {"info into a broken pipe",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       PutPhoto(Dir);
       Invocation run = In(Dir, {"--info", "photo.bmp"});
       run.Stdout = StdoutKind::BrokenPipe;
       return run;
     },
     1, "palettra-convert: (standard output): Stream write error: Broken pipe\n", nullptr},
    {"image data into a full device",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       PutPhoto(Dir);
       Invocation run = In(Dir, {"photo.bmp", "-"});
       run.Stdout = StdoutKind::Full;
       return run;
     },
     1, "palettra-convert: (standard output): Stream write error: No space left on device\n", nullptr},
    // Image data meant for a closed standard output must not land in a file
    // that happens to get its descriptor.
    {"image data with standard output closed",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       PutPhoto(Dir);
       Invocation run = In(Dir, {"photo.bmp", "-"});
       run.Stdout = StdoutKind::Closed;
       return run;
     },
     1, "palettra-convert: (standard output): Stream write error: Bad file descriptor\n",
     [](const fs::path& Dir) { EXPECT_EQ(ReadBytes(Dir / "photo.bmp"), PhotoBmp()); }},

    // Past the file-size limit the write fails (rather than the process being
    // killed): reported against the output, old file kept, no temporary.
    {"file size limit",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       PutPhoto(Dir);  // about 18 KB
       WriteBytes(Dir / "out.bmp", kPrevious);
       Invocation run = In(Dir, {"--force", "photo.bmp", "out.bmp"});
       run.FileSizeLimit = 8192;
       return run;
     },
     1, "palettra-convert: out.bmp: Stream write error: File too large\n",
     [](const fs::path& Dir) {
       EXPECT_EQ(ReadBytes(Dir / "out.bmp"), kPrevious);
       EXPECT_TRUE(Temporaries(Dir).empty());
     }},

    // An allocation that fails says how much the image needed. A few dozen
    // bytes that declare 12000 x 12000 pixels need 412 MB at 24 bits.
    {"out of memory",
     [](const fs::path& Dir) -> std::optional<Invocation> {
#if defined(__SANITIZE_ADDRESS__)
       return std::nullopt;  // the sanitizer's shadow memory does not fit under an address-space limit
#endif
#if defined(PALETTRA_CONVERT_EMULATED)
       return std::nullopt;  // qemu-user maps the guest's memory itself and ignores the guest's limit
#endif
       WriteBytes(Dir / "huge.bmp", TinyRle8(12000, 12000));
       Invocation run = In(Dir, {"huge.bmp", "out.bmp"});
       run.AddressSpaceLimit = rlim_t(256) << 20;
       return run;
     },
     1, "palettra-convert: huge.bmp: GetFileMap: Cannot Make View of File Map: Out of memory: the image needs 412 MB\n",
     [](const fs::path& Dir) { EXPECT_EQ(Entries(Dir), std::vector<std::string>{"huge.bmp"}); }},

    // A pixel ceiling (default 2^28) is checked right after the header: a
    // file of a few dozen bytes cannot make the converter allocate gigabytes.
    {"decompression bomb under the default ceiling",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       WriteBytes(Dir / "bomb.bmp", TinyRle8(46340, 46340));
       Invocation run = In(Dir, {"bomb.bmp", "out.bmp"});
#if !defined(__SANITIZE_ADDRESS__)
       run.AddressSpaceLimit = rlim_t(1) << 30;  // were it decoded, it would need 6 GB
#endif
       return run;
     },
     1, nullptr, [](const fs::path& Dir) { EXPECT_EQ(Entries(Dir), std::vector<std::string>{"bomb.bmp"}); },
     [] { return TooLargeLine("bomb.bmp", 46340, 46340, int64_t(1) << 28); }},
    {"bomb described by info",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       WriteBytes(Dir / "bomb.bmp", TinyRle8(46340, 46340));
       return In(Dir, {"--info", "bomb.bmp"});
     },
     1, nullptr, nullptr, [] { return TooLargeLine("bomb.bmp", 46340, 46340, int64_t(1) << 28); }},
    {"one pixel over a ceiling with a suffix",
     [](const fs::path& Dir) { return WithPng(Dir, {"--max-pixels", "1k", "photo.png", "out.bmp"}); }, 1, nullptr,
     [](const fs::path& Dir) { EXPECT_FALSE(fs::exists(Dir / "out.bmp")); },
     [] { return TooLargeLine("photo.png", 65, 16, 1024); }},
    {"ceiling applied by info",
     [](const fs::path& Dir) { return WithPng(Dir, {"--info", "--max-pixels=1000", "photo.png"}); }, 1, nullptr,
     nullptr, [] { return TooLargeLine("photo.png", 65, 16, 1000); }},
    {"exactly at the ceiling",
     [](const fs::path& Dir) { return WithPng(Dir, {"--max-pixels=1040", "photo.png", "out.bmp"}); }, 0, "",
     [](const fs::path& Dir) { EXPECT_EQ(LoadImage(Dir / "out.bmp")->Width, 65); }},
    {"no ceiling",
     [](const fs::path& Dir) { return WithPng(Dir, {"--max-pixels", "0", "photo.png", "out.bmp"}); }, 0, "",
     [](const fs::path& Dir) { EXPECT_EQ(LoadImage(Dir / "out.bmp")->Width, 65); }},

    // Standard input: a read error keeps its reason, and what is read is
    // bounded by the largest picture the ceiling admits.
    {"standard input a folder",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       Invocation run = In(Dir, {"-", "out.bmp"});
       run.StdinPath = Dir;
       return run;
     },
     1, "palettra-convert: (standard input): Stream read error: Is a directory\n",
     [](const fs::path& Dir) { EXPECT_TRUE(Entries(Dir).empty()); }},
    {"standard input longer than the ceiling admits",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       Invocation run = In(Dir, {"--max-pixels", "1K", "-", "out.bmp"});
       run.In = kPngSignature;
       run.In.resize(size_t(PictureInputLimit(1024)) + 4096, 0);
       return run;
     },
     1, nullptr, [](const fs::path& Dir) { EXPECT_TRUE(Entries(Dir).empty()); },
     [] { return InputTooLongLine("(standard input)", 1024); }},
    {"file longer than the ceiling admits",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       WriteBytes(Dir / "zeros.png", kPngSignature);
       fs::resize_file(Dir / "zeros.png", uintmax_t(1) << 30);  // sparse
       Invocation run = In(Dir, {"--max-pixels", "1K", "zeros.png", "out.bmp"});
#if !defined(__SANITIZE_ADDRESS__)
       run.AddressSpaceLimit = rlim_t(512) << 20;  // read whole, it would need 1 GB
#endif
       return run;
     },
     1, nullptr, [](const fs::path& Dir) { EXPECT_EQ(Entries(Dir), std::vector<std::string>{"zeros.png"}); },
     [] { return InputTooLongLine("zeros.png", 1024); }},

    // Every frame counts against the ceiling, not only the logical screen.
    {"gif frame far larger than its screen",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       WriteBytes(Dir / "frame.gif", HugeFrameGif());
       return In(Dir, {"--max-pixels", "1K", "frame.gif", "out.bmp"});
     },
     1, nullptr, [](const fs::path& Dir) { EXPECT_EQ(Entries(Dir), std::vector<std::string>{"frame.gif"}); },
     [] { return TooLargeLine("frame.gif", 65535, 65535, 1024); }},
    {"gif frame far larger than its screen described by info",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       WriteBytes(Dir / "frame.gif", HugeFrameGif());
       return In(Dir, {"--info", "frame.gif"});
     },
     1, nullptr, nullptr, [] { return TooLargeLine("frame.gif", 65535, 65535, int64_t(1) << 28); }},

    // A progressive JPEG may take as many scans as keep its decode within a
    // budget scaled to its size: 64 at 16384 x 16384.
    {"jpeg of 500 progressive scans",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       WriteBytes(Dir / "scans.jpg", ManyScansJpeg(500));
       Invocation run = In(Dir, {"scans.jpg", "out.bmp"});
#if !defined(__SANITIZE_ADDRESS__)
       run.AddressSpaceLimit = rlim_t(4) << 30;
#endif
       return run;
     },
     1,
     "palettra-convert: scans.jpg: Invalid JPEG file: 500 scans, more than the 64 a picture of 16384 x 16384 pixels "
     "may take\n",
     [](const fs::path& Dir) { EXPECT_EQ(Entries(Dir), std::vector<std::string>{"scans.jpg"}); }},

    // The memory a load would hold at once is reckoned from the headers and
    // refused above what the ceiling allows (6 bytes a pixel of it and
    // 64 MB), before any of it is allocated: each refusal stays within 1 GiB.
    // Where a whole second picture can be avoided, it is.
    {"interlaced 16-bit rgba png",
     [](const fs::path& Dir) -> std::optional<Invocation> {
#if defined(__SANITIZE_ADDRESS__)
       return std::nullopt;
#endif
       // Its passes went into a second picture of 8 bytes a pixel (128 MB)
       // before the record was filled; now they go row by row into it.
       WriteBytes(Dir / "passes.png", ClearInterlacedPng(4096, 4096));
       Invocation run = In(Dir, {"-j", "1", "-f", "24", "passes.png", "out.bmp"});
       run.AddressSpaceLimit = rlim_t(128) << 20;
       return run;
     },
     0, "",
     [](const fs::path& Dir) {
       const auto image = LoadImage(Dir / "out.bmp");
       EXPECT_EQ(image->Width, 4096);
       EXPECT_EQ(image->Data.Pixels()[0], 255);  // clear over the white background
       EXPECT_TRUE(Temporaries(Dir).empty());
     }},
    {"progressive cmyk jpeg",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       WriteBytes(Dir / "inks.jpg", ManyScansJpeg(5, 4));
       return Bounded(In(Dir, {"inks.jpg", "out.bmp"}));
     },
     1, nullptr, [](const fs::path& Dir) { EXPECT_EQ(Entries(Dir), std::vector<std::string>{"inks.jpg"}); },
     // The 32-bit inks and four components' coefficients, 2 bytes a pixel each.
     [] { return OverBudgetLine("inks.jpg", 16384, 16384, int64_t(12) << 28); }},
    {"lossless webp with alpha",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       WriteBytes(Dir / "huge.webp", HugeHeaderWebP());
       return Bounded(In(Dir, {"huge.webp", "out.png"}));
     },
     1, nullptr, [](const fs::path& Dir) { EXPECT_EQ(Entries(Dir), std::vector<std::string>{"huge.webp"}); },
     // The 32-bit record and libwebp's own 4-byte pixels.
     [] { return OverBudgetLine("huge.webp", 16383, 16383, int64_t(8) * 16383 * 16383); }},
    {"animated webp of a lossless frame filling its canvas",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       WriteBytes(Dir / "frames.webp", testing_support::AnimatedWebP(16383, 16383, HugeHeaderWebP(), 0, 0));
       return Bounded(In(Dir, {"frames.webp", "out.bmp"}));
     },
     1, nullptr, [](const fs::path& Dir) { EXPECT_EQ(Entries(Dir), std::vector<std::string>{"frames.webp"}); },
     // The 32-bit canvas and the frame's own 4-byte pixels in libwebp.
     [] { return OverBudgetLine("frames.webp", 16383, 16383, int64_t(8) * 16383 * 16383); }},
    {"cmyk tiff in one strip",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       WriteBytes(Dir / "inks.tif", HugeCmykTiff());
       return Bounded(In(Dir, {"inks.tif", "out.bmp"}));
     },
     1, nullptr, [](const fs::path& Dir) { EXPECT_EQ(Entries(Dir), std::vector<std::string>{"inks.tif"}); },
     // The 24-bit record, the 4-byte raster and the strip decoded whole.
     [] { return OverBudgetLine("inks.tif", 16384, 16384, int64_t(11) << 28); }},

    // An animation's canvas is made once: a 4096 x 4096 canvas with a small
    // first frame converts within 160 MB of address space (the animation
    // decoder's two canvases and a copy needed more).
    {"animated webp with a large canvas",
     [](const fs::path& Dir) -> std::optional<Invocation> {
#if defined(__SANITIZE_ADDRESS__)
       return std::nullopt;
#endif
       testing_support::Raster frame{8, 6, 4, Bytes(8 * 6 * 4, 0x80)};
       WriteBytes(Dir / "canvas.webp",
                  testing_support::AnimatedWebP(4096, 4096, testing_support::EncodeWebP(frame, true), 4, 2));
       Invocation run = In(Dir, {"-j", "1", "-f", "1", "canvas.webp", "out.bmp"});
       run.AddressSpaceLimit = rlim_t(160) << 20;
       return run;
     },
     0, "",
     [](const fs::path& Dir) {
       EXPECT_EQ(LoadImage(Dir / "out.bmp")->Width, 4096);
       EXPECT_TRUE(Temporaries(Dir).empty());
     }},

    // --info reads headers only: a picture of a gigabyte is described
    // within a few megabytes, or refused as a conversion would be, from its
    // headers.
    {"info on a huge webp header",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       WriteBytes(Dir / "huge.webp", HugeHeaderWebP());
       Invocation run = In(Dir, {"--info", "huge.webp"});
#if !defined(__SANITIZE_ADDRESS__)
       run.AddressSpaceLimit = rlim_t(256) << 20;
#endif
       return run;
     },
     1, nullptr, nullptr, [] { return OverBudgetLine("huge.webp", 16383, 16383, int64_t(8) * 16383 * 16383); }},
    {"info on a huge webp header without a ceiling",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       WriteBytes(Dir / "huge.webp", HugeHeaderWebP());
       Invocation run = In(Dir, {"--info", "--max-pixels", "0", "huge.webp"});
#if !defined(__SANITIZE_ADDRESS__)
       run.AddressSpaceLimit = rlim_t(256) << 20;
#endif
       return run;
     },
     0, "", nullptr, nullptr, "huge.webp: WebP, 16383 x 16383, lossless, alpha\n"},
    {"info on a png cut in its image data",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       WriteBytes(Dir / "huge.png", CutHugePng());
       Invocation run = In(Dir, {"--info", "huge.png"});
#if !defined(__SANITIZE_ADDRESS__)
       run.AddressSpaceLimit = rlim_t(128) << 20;
#endif
       return run;
     },
     0, "", nullptr, nullptr, "huge.png: PNG, 16384 x 16384, 8-bit RGB\n"},
    {"info on a bmp of its headers alone",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       WriteBytes(Dir / "huge.bmp", HugeBmpHeader());
       Invocation run = In(Dir, {"--info", "huge.bmp"});
#if !defined(__SANITIZE_ADDRESS__)
       run.AddressSpaceLimit = rlim_t(128) << 20;
#endif
       return run;
     },
     0, "", nullptr, nullptr, "huge.bmp: 16384 x 16384, 24-bit, no colour table, bottom-up, 40-byte info header\n"},
    {"info on a huge jpeg header",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       WriteBytes(Dir / "huge.jpg", ManyScansJpeg(1));
       Invocation run = In(Dir, {"--info", "huge.jpg"});
#if !defined(__SANITIZE_ADDRESS__)
       run.AddressSpaceLimit = rlim_t(128) << 20;
#endif
       return run;
     },
     0, "", nullptr, nullptr, "huge.jpg: JPEG, 16384 x 16384, greyscale, progressive\n"},

    // A palette image whose bfOffBits ends at the header: the writer forgot
    // the colour table, which is still there.
    {"core header offset that leaves the table out",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       WriteBytes(Dir / "forgot.bmp", PaletteBmp(12, true));
       return In(Dir, {"forgot.bmp", "out.bmp"});
     },
     0, "", [](const fs::path& Dir) { ConvertsLikeATrueOffset(Dir, 12); }},
    {"info header offset that leaves the table out",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       WriteBytes(Dir / "forgot.bmp", PaletteBmp(40, true));
       return In(Dir, {"forgot.bmp", "out.bmp"});
     },
     0, "", [](const fs::path& Dir) { ConvertsLikeATrueOffset(Dir, 40); }},
    {"V5 header offset that leaves the table out",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       WriteBytes(Dir / "forgot.bmp", PaletteBmp(124, true));
       return In(Dir, {"forgot.bmp", "out.bmp"});
     },
     0, "", [](const fs::path& Dir) { ConvertsLikeATrueOffset(Dir, 124); }},

    // A legal name a few bytes under the 255-byte limit.
    {"output name of 250 bytes",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       PutPhoto(Dir);
       return In(Dir, {"-f", "8", "photo.bmp", std::string(246, 'n') + ".bmp"});
     },
     0, "",
     [](const fs::path& Dir) {
       EXPECT_EQ(LoadImage(Dir / (std::string(246, 'n') + ".bmp"))->GetPixelFormat(), lpf8Bit);
       EXPECT_TRUE(Temporaries(Dir).empty());
     }},

    // Control characters in names are escaped: one failure, one line, and no
    // escape sequence reaches the terminal.
    {"newline and escape in an input name",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       return In(Dir, {"two\nlines\x1b[2J.bmp", "out.bmp"});
     },
     1,
     "palettra-convert: two\\nlines\\033[2J.bmp: Cannot open file \"two\\nlines\\033[2J.bmp\". No such file or "
     "directory\n",
     nullptr},
    {"tab and backslash in an existing output name",
     [](const fs::path& Dir) -> std::optional<Invocation> {
       PutPhoto(Dir);
       WriteBytes(Dir / "a\tb\\c.bmp", kPrevious);
       return In(Dir, {"photo.bmp", "a\tb\\c.bmp"});
     },
     1, "palettra-convert: photo.bmp: 'a\\tb\\\\c.bmp' exists; use --force to replace it\n", nullptr},
};

class Hostile : public CliTest, public testing::WithParamInterface<HostileCase> {};

TEST_P(Hostile, IsRefusedCleanlyInOneLine) {
  const HostileCase& c = GetParam();
  const std::optional<Invocation> run = c.Prepare(Dir);
  if (!run) GTEST_SKIP() << "needs what this system does not allow";
  const RunResult r = RunCli(*run);
  EXPECT_EQ(r.Status, c.Status);
  EXPECT_EQ(r.Err, c.Err ? std::string(c.Err) : c.ErrFrom());
  if (c.Out) {
    EXPECT_EQ(r.OutText(), c.Out);
  }
  if (c.Check) c.Check(Dir);
}

INSTANTIATE_TEST_SUITE_P(Cli, Hostile, testing::ValuesIn(kCases), [](const auto& Info) {
  std::string n = Info.param.Name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// Nobody types a picture: standard input on a terminal is refused at once,
// as standard output on one is.
TEST_F(CliTest, StandardInputOnATerminalIsRefused) {
  const RunResult r = RunOnTerminal({"-", "out.bmp"}, Dir, false, true);
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(Contains(r.Err, "palettra-convert: (standard input): standard input is a terminal; redirect a picture "
                              "into it or name an INPUT file"))
      << r.Err;
  EXPECT_TRUE(Entries(Dir).empty());
}

// Standard output has no temporary to protect: a signal that comes while the
// converter is blocked writing to a reader that stalled ends it at once.
TEST_F(CliTest, ASignalEndsAConversionStalledOnStandardOutput) {
  Put("big.bmp", PhotoBmp(800, 600));  // its output is far more than a pipe holds
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const pid_t pid = StartCli({"-f", "24", "big.bmp", "-"}, Dir, out[1]);
    ::close(out[1]);
    // Once output has arrived and stopped growing, the converter is blocked
    // writing the rest.
    int queued = 0, before = -1;
    for (int waited = 0; waited < 3000 && (queued == 0 || queued != before); ++waited) {
      before = queued;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ::ioctl(out[0], FIONREAD, &queued);
    }
    ::kill(pid, signal);
    int status = 0;
    bool ended = false;
    for (int waited = 0; waited < 500 && !ended; ++waited) {
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    ::close(out[0]);
    EXPECT_TRUE(ended) << "still running 5 s after the signal";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
    EXPECT_TRUE(Temporaries(Dir).empty());
  }
}

// Eight converters started at once on one new name: the check for an
// existing output and the moment the name is taken must be one step, or
// several "succeed" and all but one output are lost.
TEST_F(CliTest, OfRivalsForOneNewOutputExactlyOneWins) {
  constexpr int kRivals = 8;
  Put("photo.bmp", PhotoBmp(192, 128));
  for (int round = 0; round < 3; ++round) {
    fs::remove(Dir / "out.bmp");
    std::vector<RunResult> results(kRivals);
    std::vector<std::thread> rivals;
    for (int i = 0; i < kRivals; ++i)
      rivals.emplace_back([&, i] { results[size_t(i)] = RunCli({"photo.bmp", "out.bmp"}, {}, Dir); });
    for (std::thread& t : rivals) t.join();
    int won = 0;
    for (const RunResult& r : results) {
      if (r.Status == 0) {
        ++won;
        continue;
      }
      EXPECT_EQ(r.Status, 1);
      EXPECT_EQ(r.Err, "palettra-convert: photo.bmp: 'out.bmp' exists; use --force to replace it\n");
    }
    EXPECT_EQ(won, 1) << "round " << round;
    EXPECT_EQ(LoadImage(Dir / "out.bmp")->Width, 192);
    EXPECT_TRUE(Temporaries(Dir).empty());
  }
}

// A replaced output is a new file that keeps the permission bits and, as
// root, the owner and group the user gave the old one.
TEST_F(CliTest, ReplacingKeepsModeOwnerAndGroup) {
  Put("photo.bmp", PhotoBmp(16, 8));
  Put("out.bmp", kPrevious);
  fs::create_hard_link(Dir / "out.bmp", Dir / "old-link.bmp");
  ASSERT_EQ(::chmod((Dir / "out.bmp").c_str(), 0640), 0);
  if (IsRoot()) {
    ASSERT_EQ(::chown((Dir / "out.bmp").c_str(), 1234, 5678), 0);
  }

  const RunResult r = RunCli({"--force", "photo.bmp", "out.bmp"}, {}, Dir);
  ASSERT_EQ(r.Status, 0) << r.Err;
  struct stat st {};
  ASSERT_EQ(::stat((Dir / "out.bmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
  if (IsRoot()) {
    EXPECT_EQ(st.st_uid, uid_t(1234));
    EXPECT_EQ(st.st_gid, gid_t(5678));
  }
  EXPECT_EQ(LoadImage(Dir / "out.bmp")->Width, 16);
  EXPECT_EQ(ReadBytes(Dir / "old-link.bmp"), kPrevious);
}

}  // namespace

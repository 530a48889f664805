// Changing a TLuDIB's pixel format: the progress notices and their order, the
// change notice only on success, copy on write, the mask colour, and the
// halftone drawing modes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dib/LuFileMap.h"
#include "palettra/LuDIB.h"
#include "dib/convert/halftone.h"
#include "tests/support/BmpBuilder.h"
#include "toolkit/core/Bitmap.h"
#include "toolkit/core/Stream.h"

using namespace testing_support;

namespace {

// One progress notice as the handler received it, with the BYTE percentage widened to int so that
// it compares directly with the expected table.
struct Notice {
  TProgressStage Stage;
  int Percent;
  bool Redraw;
  TRect R;
  std::string Msg;
};

// Collects every progress notice in arrival order and counts change notices. The tests attach it
// after loading, so only the notices of the call under test are recorded.
struct Recorder {
  std::vector<Notice> Notices;
  int Changes = 0;
  void Attach(TLuDIB& dib) {
    // The handler captures this, so the recorded notices land in the Recorder that was attached.
    dib.OnProgress = [this](TObject*, TProgressStage s, BYTE p, bool r, const TRect& rect, const std::string& m) {
      Notices.push_back({s, p, r, rect, m});
    };
    dib.OnChange = [this](TObject*) { ++Changes; };
  }
};

// A 24-bit photo-like image (noise makes RLE refuse), or a flat one.
BmpLayout TrueColour(int w, int h, bool noisy) {
  // Each row holds three bytes per pixel and is padded with zeros to a multiple of 4, as BMP rows
  // are; for example, width 30 gives 90 bytes padded to 92. The flat pattern for channel c is 40*c
  // + (x/8)*20, so at x=17 and c=2 the value is 80+40=120. This forms 8-pixel-wide bands that a
  // run-length encoder can shorten.
  BmpLayout s;
  s.Width = w;
  s.Height = h;
  s.BitCount = 24;
  // A fixed seed makes the noisy bytes identical on every run, so the expected refusal of RLE
  // compression is repeatable.
  std::mt19937 rng(3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) s.Pixels.push_back(noisy ? uint8_t(rng()) : uint8_t(40 * c + (x / 8) * 20));
    while (s.Pixels.size() % 4) s.Pixels.push_back(0);
  }
  return s;
}

void Load(TLuDIB& dib, const BmpLayout& layout) {
  // Builds the BMP bytes in memory and loads them through the stream path, the same route a file
  // takes.
  TMemoryStream stream(BuildBmp(layout));
  dib.LoadFromStream(&stream);
}

}  // namespace

// A 24-bit to 4-bit conversion sends 17 notices: a starting one at 0, 15 running ones, and an
// ending one at 100. Percent i equals i*100/16 truncated, so i=1 gives 6 and i=15 gives 93. Every
// notice carries the full image rectangle and the same message, only the ending notice asks for a
// redraw, and exactly one change notice follows.
TEST(LuDIBPixelFormat, TrueColourToFourBitsSendsTheAnnouncedNotices) {
  TLuDIB dib;
  Load(dib, TrueColour(30, 7, true));
  Recorder rec;
  rec.Attach(dib);
  dib.SetPixelFormat(lpf4Bit);
  ASSERT_EQ(rec.Notices.size(), 17u);
  const int expected[] = {0, 6, 12, 18, 25, 31, 37, 43, 50, 56, 62, 68, 75, 81, 87, 93, 100};
  for (size_t i = 0; i < rec.Notices.size(); ++i) {
    const Notice& n = rec.Notices[i];
    EXPECT_EQ(n.Percent, expected[i]) << i;
    EXPECT_EQ(n.Stage, i == 0 ? TProgressStage::psStarting : i == 16 ? TProgressStage::psEnding
                                                                    : TProgressStage::psRunning);
    EXPECT_EQ(n.Redraw, i == 16);
    EXPECT_EQ(n.R, (TRect{0, 0, 30, 7}));
    EXPECT_EQ(n.Msg, "PixelFormat 24Bit -> 4Bit");
  }
  EXPECT_EQ(rec.Changes, 1);
  EXPECT_EQ(dib.GetPixelFormat(), lpf4Bit);
  EXPECT_TRUE(dib.PaletteModified);
}

// The running field is the expected count of psRunning notices, 255 for 8-bit targets and 15 for
// 4-bit ones. The total is that count plus the starting and ending notices. A nullptr message
// marks conversions that send no progress at all but still one change notice.
TEST(LuDIBPixelFormat, AnnouncedConversionsAndTheirMessages) {
  struct Case {
    bool fromRle8;
    TLuPixelFormat source;
    TLuPixelFormat target;
    size_t running;
    const char* message;  // nullptr: no notices at all
  };
  const Case cases[] = {
      {false, lpf24Bit, lpf8Bit, 255, "PixelFormat 24Bit -> 8Bit"},
      {false, lpf24Bit, lpf4BitRLE, 15, "PixelFormat 24Bit -> 4BitRLE"},
      {false, lpf24Bit, lpf8BitRLE, 255, "PixelFormat 24Bit -> 8BitRLE"},
      {false, lpf8Bit, lpf4Bit, 15, "PixelFormat 8Bit -> 4Bit"},
      {true, lpf8BitRLE, lpf4Bit, 15, "PixelFormat 8BitRLE -> 4Bit"},
      {true, lpf8BitRLE, lpf4BitRLE, 15, "PixelFormat 8BitRLE -> 4BitRLE"},
      {true, lpf8BitRLE, lpf8Bit, 0, nullptr},
      {false, lpf8Bit, lpf24Bit, 0, nullptr},
      {false, lpf24Bit, lpf1Bit, 0, nullptr},
      {false, lpf24Bit, lpfHalftone, 0, nullptr},
  };
  for (const Case& c : cases) {
    TLuDIB dib;
    Load(dib, TrueColour(64, 5, false));
    // Sources other than 24-bit are prepared from the flat image, which compresses, so the 8-bit
    // RLE source can be built. The Recorder is attached only afterwards.
    if (c.source != lpf24Bit) dib.SetPixelFormat(c.fromRle8 ? lpf8BitRLE : lpf8Bit);
    ASSERT_EQ(dib.GetPixelFormat(), c.source);
    Recorder rec;
    rec.Attach(dib);
    dib.SetPixelFormat(c.target);
    EXPECT_EQ(rec.Changes, 1);
    if (c.message == nullptr) {
      EXPECT_TRUE(rec.Notices.empty()) << int(c.source) << "->" << int(c.target);
      continue;
    }
    ASSERT_EQ(rec.Notices.size(), c.running + 2) << c.message;
    EXPECT_EQ(rec.Notices.front().Msg, c.message);
    EXPECT_EQ(rec.Notices.back().Percent, 100);
  }
}

// Setting the format the image already has sends neither progress nor a change notice.
TEST(LuDIBPixelFormat, SameFormatSendsNothing) {
  TLuDIB dib;
  Load(dib, TrueColour(4, 4, false));
  Recorder rec;
  rec.Attach(dib);
  dib.SetPixelFormat(lpf24Bit);
  EXPECT_TRUE(rec.Notices.empty());
  EXPECT_EQ(rec.Changes, 0);
}

// The noisy image cannot be compressed to 8-bit RLE. The refusal still sends an ending notice with
// a redraw, keeps the 24-bit image, sends no change notice, and leaves the live file-map count as
// it was before.
TEST(LuDIBPixelFormat, RefusedCompressionStillEndsAndKeepsTheImage) {
  TLuDIB dib;
  Load(dib, TrueColour(40, 10, true));
  const int64_t blocks = LiveFileMapCount();
  Recorder rec;
  rec.Attach(dib);
  try {
    dib.SetPixelFormat(lpf8BitRLE);
    FAIL();
  } catch (const ELuDIBCompressionFailed& e) {
    EXPECT_EQ(e.Message(), "Convert8BitRGBTo8BitRLE: Compression Failed");
  }
  ASSERT_FALSE(rec.Notices.empty());
  EXPECT_EQ(rec.Notices.back().Stage, TProgressStage::psEnding);
  EXPECT_EQ(rec.Notices.back().Percent, 100);
  EXPECT_TRUE(rec.Notices.back().Redraw);
  EXPECT_EQ(rec.Changes, 0);
  EXPECT_EQ(dib.GetPixelFormat(), lpf24Bit);
  EXPECT_EQ(LiveFileMapCount(), blocks);
}

// A progress handler may stop a conversion by raising (the desktop
// program's Cancel): the exception comes through, the ending notice still
// closes the display, and the image, its blocks and its sharers are as
// before, whichever step raised.
TEST(LuDIBPixelFormat, AProgressHandlerThatRaisesStopsTheConversionAndKeepsTheImage) {
  // The exception thrown from the progress handler. Its own type lets the test tell it apart from
  // library errors.
  struct Stop {};
  struct Case {
    TLuPixelFormat source;
    TLuPixelFormat target;
    TLuConvertMode mode;
    bool dither;
  };
  const Case cases[] = {
      {lpf24Bit, lpf8Bit, lcmLow, false},   {lpf24Bit, lpf8Bit, lcmHigh, false},
      {lpf24Bit, lpf8Bit, lcmHigh, true},   {lpf24Bit, lpf4Bit, lcmHigh, true},
      {lpf24Bit, lpf8BitRLE, lcmLow, false}, {lpf24Bit, lpf4BitRLE, lcmLow, true},
      {lpf8Bit, lpf4Bit, lcmLow, false},    {lpf8Bit, lpf4BitRLE, lcmLow, true},
  };
  for (const Case& c : cases) {
    // Each case is stopped at the 1st, the 10th or the 300th running notice. A conversion with
    // fewer running notices than stopAt completes, and the check at the !stopped branch handles
    // that case.
    for (const int stopAt : {1, 10, 300}) {
      const std::string what = std::to_string(c.source) + "->" + std::to_string(c.target) + " mode " +
                               std::to_string(c.mode) + (c.dither ? " dithered" : "") + ", step " +
                               std::to_string(stopAt);
      // Counted outside the scope so that the check below runs after both images, and any storage
      // they hold, are destroyed.
      const int64_t blocks = LiveFileMapCount();
      {
        TLuDIB dib;
        Load(dib, TrueColour(64, 48, false));
        if (c.source != lpf24Bit) dib.SetPixelFormat(c.source);
        // A second object shares the storage before the conversion. Its saved bytes must match the
        // original afterwards, which shows the stopped conversion wrote nothing into shared
        // storage.
        TLuDIB sharer;
        sharer.Assign(&dib);
        TMemoryStream before;
        dib.SaveToStream(&before);
        dib.ConvertMode = c.mode;
        dib.ConvertOptions.Dither = c.dither;
        int running = 0;
        bool ended = false;
        dib.OnProgress = [&](TObject*, TProgressStage s, BYTE, bool, const TRect&, const std::string&) {
          if (s == TProgressStage::psEnding) ended = true;
          // Only running notices are counted. The throw happens inside the notice itself, and the
          // ending notice must still arrive afterwards.
          if (s == TProgressStage::psRunning && ++running == stopAt) throw Stop{};
        };
        int changes = 0;
        dib.OnChange = [&](TObject*) { ++changes; };
        bool stopped = false;
        try {
          dib.SetPixelFormat(c.target);
        } catch (const Stop&) {
          stopped = true;
        }
        // A conversion with fewer steps than stopAt simply finishes.
        if (!stopped) {
          EXPECT_LT(running, stopAt) << what;
          continue;
        }
        EXPECT_TRUE(ended) << what;
        EXPECT_EQ(changes, 0) << what;
        EXPECT_EQ(dib.GetPixelFormat(), c.source) << what;
        // Both the converted object and its sharer must save exactly the bytes saved before the
        // conversion.
        for (TLuDIB* image : {&dib, &sharer}) {
          TMemoryStream after;
          image->SaveToStream(&after);
          ASSERT_EQ(after.Size(), before.Size()) << what;
          EXPECT_EQ(std::memcmp(after.Memory(), before.Memory(), size_t(before.Size())), 0) << what;
        }
      }
      // No block of the stopped conversion outlives the images.
      EXPECT_EQ(LiveFileMapCount(), blocks) << what;
    }
  }
}

// Converting b while it shares a's storage gives b its own storage (reference counts 2 becoming 1
// and 1). a keeps its 8-bit image and receives no notices at all.
TEST(LuDIBPixelFormat, ConvertingASharerLeavesTheOtherUntouched) {
  TLuDIB a, b;
  Load(a, TrueColour(8, 3, false));
  a.SetPixelFormat(lpf8Bit);
  b.Assign(&a);
  ASSERT_EQ(a.InternalDIB, b.InternalDIB);
  EXPECT_EQ(a.InternalDIB->RefCount, 2);
  Recorder ra;
  ra.Attach(a);
  b.SetPixelFormat(lpf24Bit);
  EXPECT_NE(a.InternalDIB, b.InternalDIB);
  EXPECT_EQ(a.InternalDIB->RefCount, 1);
  EXPECT_EQ(b.InternalDIB->RefCount, 1);
  EXPECT_EQ(a.GetPixelFormat(), lpf8Bit);
  EXPECT_EQ(b.GetPixelFormat(), lpf24Bit);
  EXPECT_EQ(ra.Changes, 0);
  EXPECT_TRUE(ra.Notices.empty());
}

// Two pixels stored as blue, green, red bytes: red, then white, then two padding bytes. In a 1-bit
// row the high bit is the leftmost pixel, so 0x80 means the red pixel, which equals MaskColor,
// gets 1 and the white one gets 0.
TEST(LuDIBPixelFormat, MaskColourSelectsTheWhitePixels) {
  BmpLayout s;
  s.Width = 2;
  s.Height = 1;
  s.BitCount = 24;
  s.Pixels = {0, 0, 255, 255, 255, 255, 0, 0};  // red, white
  TLuDIB dib;
  Load(dib, s);
  dib.MaskColor = RGB(255, 0, 0);
  dib.SetPixelFormat(lpf1Bit);
  EXPECT_EQ(dib.InternalDIB->Data.Pixels()[0], 0x80);
}

// A 16x16 8-bit image whose 256 pixels use each ramp index once. In halftone mode GetPalette
// reports the shared halftone palette. The target is first filled with RGB(1,2,3) so the one-pixel
// border shows that StretchDraw stays inside its rectangle. Every drawn pixel must be a halftone
// colour, more than three distinct colours must appear, and the stored image keeps its 8-bit
// format and its mode.
TEST(LuDIBHalftoneDraw, PaintsOnlyHalftoneColours) {
  BmpLayout s;
  s.Width = 16;
  s.Height = 16;
  s.BitCount = 8;
  s.Colors = RampColors(256);
  for (int i = 0; i < 256; ++i) s.Pixels.push_back(uint8_t(i));
  TLuDIB dib;
  Load(dib, s);
  dib.DrawMode = ldmHalftone;
  EXPECT_EQ(dib.GetPalette(), HalftonePalette());

  TBitmap target;
  target.SetPixelFormat(pf32bit);
  target.SetSize(12, 12);
  target.Canvas()->Brush.Color = TColor(RGB(1, 2, 3));
  target.Canvas()->FillRect(TRect{0, 0, 12, 12});
  target.Canvas()->StretchDraw(TRect{1, 1, 11, 11}, &dib);

  std::set<uint32_t> halftone;
  for (const RGBQUAD& c : kHalftonePalette) halftone.insert(RGB(c.rgbRed, c.rgbGreen, c.rgbBlue));
  std::set<uint32_t> seen;
  for (int y = 1; y < 11; ++y)
    for (int x = 1; x < 11; ++x) {
      const uint32_t c = ColorToRGB(target.Canvas()->Pixels(x, y));
      EXPECT_TRUE(halftone.count(c)) << x << "," << y << " " << std::hex << c;
      seen.insert(c);
    }
  EXPECT_GT(seen.size(), 3u);
  EXPECT_EQ(ColorToRGB(target.Canvas()->Pixels(0, 0)), RGB(1, 2, 3));
  EXPECT_EQ(ColorToRGB(target.Canvas()->Pixels(11, 11)), RGB(1, 2, 3));
  EXPECT_EQ(dib.DrawMode, ldmHalftone);
  EXPECT_EQ(dib.GetPixelFormat(), lpf8Bit);
}

// In black-and-white halftone mode, a zero-width or zero-height rectangle paints nothing and
// leaves no file map behind. A full draw yields only pure black or pure white pixels.
TEST(LuDIBHalftoneDraw, BlackAndWhiteAndEmptyRectangles) {
  TLuDIB dib;
  Load(dib, TrueColour(20, 20, true));
  dib.DrawMode = ldmHalftoneBW;
  TBitmap target;
  target.SetPixelFormat(pf24bit);
  target.SetSize(8, 8);
  target.Canvas()->Brush.Color = TColor(RGB(9, 9, 9));
  target.Canvas()->FillRect(TRect{0, 0, 8, 8});
  const int64_t blocks = LiveFileMapCount();
  target.Canvas()->StretchDraw(TRect{2, 0, 2, 8}, &dib);
  target.Canvas()->StretchDraw(TRect{0, 3, 8, 3}, &dib);
  EXPECT_EQ(LiveFileMapCount(), blocks);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(ColorToRGB(target.Canvas()->Pixels(x, y)), RGB(9, 9, 9));
  target.Canvas()->StretchDraw(TRect{0, 0, 8, 8}, &dib);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint32_t c = ColorToRGB(target.Canvas()->Pixels(x, y));
      EXPECT_TRUE(c == 0 || c == 0xFFFFFF) << std::hex << c;
    }
  EXPECT_EQ(LiveFileMapCount(), blocks);
}

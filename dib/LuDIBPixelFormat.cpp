// Changing a DIB's pixel format in place, with progress notices for the long
// colour reductions, and the halftone drawing modes that convert a scaled copy
// of the image at the output size.
//
// Notices are announced only for the conversions that search a palette (to 16
// or 256 colours); the reductions call the progress callback exactly as many
// times as announced, and the last call is left silent because the ending
// notice (100 %) follows. The ending notice is sent after a failure too, so a
// progress display always closes.
#include <cstdlib>
#include <memory>

#include "palettra/LuDIB.h"
#include "dib/LuDrawModeGuard.h"
#include "toolkit/core/Canvas.h"
#include "toolkit/core/Colors.h"
#include "toolkit/core/GdiObject.h"

namespace {

struct TAnnouncement {
  TLuPixelFormat Source;
  TLuPixelFormat Target;
  int32_t Steps;
  const char* Message;
};

constexpr TAnnouncement kAnnounced[] = {
    {lpf8Bit, lpf4Bit, 16, "PixelFormat 8Bit -> 4Bit"},
    {lpf8Bit, lpf4BitRLE, 16, "PixelFormat 8Bit -> 4BitRLE"},
    {lpf8BitRLE, lpf4Bit, 16, "PixelFormat 8BitRLE -> 4Bit"},
    {lpf8BitRLE, lpf4BitRLE, 16, "PixelFormat 8BitRLE -> 4BitRLE"},
    {lpf24Bit, lpf4Bit, 16, "PixelFormat 24Bit -> 4Bit"},
    {lpf24Bit, lpf4BitRLE, 16, "PixelFormat 24Bit -> 4BitRLE"},
    {lpf24Bit, lpf8Bit, 256, "PixelFormat 24Bit -> 8Bit"},
    {lpf24Bit, lpf8BitRLE, 256, "PixelFormat 24Bit -> 8BitRLE"},
};

const TAnnouncement* FindAnnouncement(TLuPixelFormat Source, TLuPixelFormat Target) {
  for (const TAnnouncement& a : kAnnounced)
    if (a.Source == Source && a.Target == Target) return &a;
  return nullptr;
}

}  // namespace

void TLuDIB::SetPixelFormat(TLuPixelFormat Value) {
  DIBAssert(InternalDIB != nullptr, "TLuDIB.GetPixelFormat: InternalDIB Should not be Nil");
  const TLuPixelFormat current = InternalDIB->GetPixelFormat();
  if (current == Value) return;
  UniqueDIB();
  const TAnnouncement* announced = FindAnnouncement(current, Value);
  if (announced != nullptr) {
    // A dithered reduction reports its mapping pass too, as many steps again.
    InitProgress(announced->Steps * (ConvertOptions.Dither ? 2 : 1), announced->Message);
    ProgressStart();
  }
  try {
    InternalDIB->SetPixelsFormat(Value, ConvertMode, ColorToRGB(MaskColor), [this](int32_t) { ProgressStep(); },
                                 ConvertOptions);
  } catch (...) {
    UpdatePaletteModified();
    if (announced != nullptr) ProgressEnd();
    throw;
  }
  UpdatePaletteModified();
  if (announced != nullptr) ProgressEnd();
  Changed(this);
}

void TLuDIB::InitProgress(int32_t Max, const std::string& Message) {
  ProgressMessage = Message;
  ProgressMax = Max;
  ProgressCount = 0;
}

void TLuDIB::ProgressStart() {
  Progress(this, TProgressStage::psStarting, 0, false, TRect{0, 0, GetWidth(), GetHeight()}, ProgressMessage);
}

void TLuDIB::ProgressStep() {
  ++ProgressCount;
  // Unannounced conversions never report; the last step is the ending notice's.
  if (ProgressMax <= 0 || ProgressCount >= ProgressMax) return;
  Progress(this, TProgressStage::psRunning, BYTE(int64_t(ProgressCount) * 100 / ProgressMax), false,
           TRect{0, 0, GetWidth(), GetHeight()}, ProgressMessage);
}

void TLuDIB::ProgressEnd() {
  Progress(this, TProgressStage::psEnding, 100, true, TRect{0, 0, GetWidth(), GetHeight()}, ProgressMessage);
}

// The picture is scaled first (nearest pixel, as normal drawing does) into a
// temporary of the output size, then halftoned there, so the error diffusion
// works on the pixels actually shown and the caller's palette (the halftone
// or black-and-white palette) matches the colours drawn.
void TLuDIB::DrawHalftone(TCanvas* ACanvas, const TRect& Rect) {
  if (Rect.Right == Rect.Left || Rect.Top == Rect.Bottom) return;
  const TLuDrawMode remembered = DrawMode;
  const int32_t width = std::abs(Rect.Right - Rect.Left);
  const int32_t height = std::abs(Rect.Bottom - Rect.Top);
  TLuDIB temporary;
  {
    TLuDrawModeGuard normal(*this, ldmNormal);
    temporary.SetWidth(width);
    temporary.SetHeight(height);
    temporary.SetBitCount(GetBitCount());
    std::unique_ptr<TGdiPalette> palette(CopyPalette(GetPalette()));
    temporary.SetPalette(palette.get());
    palette.release();
    TLuDIBCanvas canvas(&temporary);
    canvas.StretchDraw(TRect{0, 0, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top}, this);
    canvas.Close();
  }
  temporary.SetPixelFormat(remembered == ldmHalftone ? lpfHalftone : lpfHalftoneBW);
  temporary.Draw(ACanvas, Rect);
}

// Changing a DIB's pixel format in place, with progress notices for the long
// colour reductions, and the halftone drawing modes that convert a scaled copy
// of the image at the output size.
//
// Notices are announced for the conversions the route table gives progress
// steps (those that search a palette); the reductions call the progress
// callback exactly as many times as announced, and the last call is left
// silent because the ending notice (100 %) follows. The ending notice is sent
// after a failure too, so a progress display always closes.
#include <cstdlib>
#include <memory>

#include "palettra/LuDIB.h"
#include "dib/LuDrawModeGuard.h"
#include "dib/convert/dispatcher.h"
#include "palettra/toolkit/core/Canvas.h"
#include "palettra/toolkit/core/Colors.h"
#include "toolkit/core/GdiObject.h"

void TLuDIB::SetPixelFormat(TLuPixelFormat Value) {
  DIBAssert(InternalDIB != nullptr, "TLuDIB.GetPixelFormat: InternalDIB Should not be Nil");
  const TLuPixelFormat current = InternalDIB->GetPixelFormat();
  if (current == Value) return;
  UniqueDIB();
  const TConversionProgress progress = ProgressOf(current, Value, ConvertOptions.Dither);
  const bool announced = progress.Steps > 0;
  if (announced) {
    InitProgress(progress.Steps, progress.Notice);
    ProgressStart();
  }
  try {
    InternalDIB->SetPixelsFormat(Value, ConvertMode, ColorToRGB(MaskColor), [this](int32_t) { ProgressStep(); },
                                 ConvertOptions);
  } catch (...) {
    UpdatePaletteModified();
    if (announced) ProgressEnd();
    throw;
  }
  UpdatePaletteModified();
  if (announced) ProgressEnd();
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

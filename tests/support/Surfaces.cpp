/*
 * TestSurface creates a DIB section and a memory context and selects the bitmap into it. On
 * destruction it puts the earlier object back before deleting both. Value, SetValue and Color read
 * the bitmap's rows, depth and colour table straight from the HBITMAP members and decode them with
 * RowValue and SetRowValue.
 */
#include "tests/support/Surfaces.h"

#include <algorithm>
#include <stdexcept>

namespace testing_support {

uint32_t RowValue(const uint8_t* Row, int BitCount, int32_t X) {
  switch (BitCount) {
    case 1: return (Row[X / 8] >> (7 - X % 8)) & 1;
    case 4: return X % 2 == 0 ? Row[X / 2] >> 4 : Row[X / 2] & 15;
    case 8: return Row[X];
    case 24: return (uint32_t(Row[3 * X + 2]) << 16) | (uint32_t(Row[3 * X + 1]) << 8) | Row[3 * X];
    // The default case serves 32 bits: the fourth byte is ignored, giving 0xRRGGBB.
    default: return (uint32_t(Row[4 * X + 2]) << 16) | (uint32_t(Row[4 * X + 1]) << 8) | Row[4 * X];
  }
}

void SetRowValue(uint8_t* Row, int BitCount, int32_t X, uint32_t Value) {
  switch (BitCount) {
    case 1:
      if (Value & 1) Row[X / 8] |= uint8_t(0x80 >> (X % 8));
      else Row[X / 8] &= uint8_t(~(0x80 >> (X % 8)));
      break;
    case 4:
      if (X % 2 == 0) Row[X / 2] = uint8_t((Row[X / 2] & 0x0F) | ((Value & 15) << 4));
      else Row[X / 2] = uint8_t((Row[X / 2] & 0xF0) | (Value & 15));
      break;
    case 8: Row[X] = uint8_t(Value); break;
    case 24:
      Row[3 * X] = uint8_t(Value);
      Row[3 * X + 1] = uint8_t(Value >> 8);
      Row[3 * X + 2] = uint8_t(Value >> 16);
      break;
    default:
      Row[4 * X] = uint8_t(Value);
      Row[4 * X + 1] = uint8_t(Value >> 8);
      Row[4 * X + 2] = uint8_t(Value >> 16);
      // The fourth byte of a 32-bit pixel is always written as 0.
      Row[4 * X + 3] = 0;
      break;
  }
}

TestSurface::TestSurface(int32_t Width, int32_t Height, int BitCount, const std::vector<RGBQUAD>& Table,
                         bool TopDown) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = Width;
  // A negative height asks for a top-down surface.
  info.bmiHeader.biHeight = TopDown ? -Height : Height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = WORD(BitCount);
  info.bmiHeader.biClrUsed = DWORD(Table.size());
  std::copy(Table.begin(), Table.end(), info.bmiColors);
  FBitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0, 0);
  FDC = CreateCompatibleDC(nullptr);
  if (FBitmap == nullptr || FDC == nullptr) throw std::runtime_error("TestSurface: cannot create");
  // FOld is kept so the destructor can put the context's earlier object back before the bitmap is
  // deleted.
  FOld = SelectObject(FDC, FBitmap);
}

TestSurface::~TestSurface() {
  SelectObject(FDC, FOld);
  DeleteObject(FBitmap);
  DeleteDC(FDC);
}

uint32_t TestSurface::Value(int32_t X, int32_t Y) const { return RowValue(FBitmap->Row(Y), FBitmap->BitCount, X); }

void TestSurface::SetValue(int32_t X, int32_t Y, uint32_t Value) {
  SetRowValue(FBitmap->Row(Y), FBitmap->BitCount, X, Value);
}

uint32_t TestSurface::Color(int32_t X, int32_t Y) const {
  const uint32_t v = Value(X, Y);
  if (FBitmap->BitCount > 8) return v;
  // An index past the colour table reads as 0, that is black.
  return v < FBitmap->ColorTable.size() ? QuadColor(FBitmap->ColorTable[v]) : 0;
}

}  // namespace testing_support

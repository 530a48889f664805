// Fonts by the names the windows ask for. "ＭＳ Ｐゴシック" (MS P Gothic) is
// served by IPAPGothic, which has the same metrics.
#pragma once

#include <QFont>
#include <cstdint>
#include <string>

// Makes both spellings of MS P Gothic resolve to IPAPGothic. Idempotent.
void InstallFontSubstitutions();
// The font Name at the toolkit's Height: a negative height is the character
// height in pixels, a positive one the cell height, taken as the pixel size.
QFont ToolkitFont(const std::string& Name, int32_t Height);

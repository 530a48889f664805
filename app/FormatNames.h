// The texts the main window shows for pixel formats and reduction methods.
// The target list and the format line differ in their spacing on purpose:
// each is shown exactly as the window has always shown it. Every text is
// translated for the language of the run.
#pragma once

#include <QStringList>
#include <string>

#include "palettra/LuPicture.h"
#include "palettra/LuPixelFormat.h"

// The name of a stored image's format for the format line, e.g.
// "RLE圧縮  8 bpp"; "未知のﾌｫｰﾏｯﾄ" for anything but the six storage formats.
std::string PixelFormatName(TLuPixelFormat Format);

// The format line for a source read from a file of format Container: the
// pixel format's name for a bitmap (BMP), otherwise the container and the
// depth the picture was read at, e.g. "PNG  8 bpp", "JPEG  24 bpp".
std::string SourceFormatName(TLuPictureFormat Container, TLuPixelFormat Format, int BitCount);

// The target list's items; item i is the TLuPixelFormat of value i.
QStringList TargetFormatItems();
// The method list's items; item i is the TLuMethod of value i.
QStringList ConvertModeItems();

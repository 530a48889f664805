// The picture exchange with the desktop's clipboard. Out: image/bmp holding
// a BMP file (the packed DIB of a clipboard block behind its 14-byte file
// header), which is what programs on this desktop ask for under that name,
// and Qt's image, which Qt offers others as PNG and the like. In: the
// picture from image/bmp (a BMP file, or a bare packed DIB as some bridges
// from Windows programs deliver it), from the picture formats the library
// reads, or from any image Qt can decode.
#pragma once

#include <memory>

#include "palettra/LuDIB.h"

class QMimeData;

// The clipboard data for Image.
std::unique_ptr<QMimeData> PictureMimeData(TLuDIB& Image);
// Image onto the system clipboard, replacing what it held.
void CopyPictureToClipboard(TLuDIB& Image);

// The picture in Data as a new image read with Options; nullptr when Data
// holds no picture. Picture data that cannot be read raises as reading a
// file of that kind does.
std::unique_ptr<TLuDIB> PictureFromMimeData(const QMimeData& Data, const TLuLoadOptions& Options);
// The same for what the system clipboard holds now.
std::unique_ptr<TLuDIB> PictureFromClipboard(const TLuLoadOptions& Options);

// Design record: the library does all the reading and writing. Out, the BMP
// writer makes the file: its bytes after the file header are exactly the
// packed DIB the clipboard block holds, so one writer serves both. In, the
// picture reader recognises the format by content and takes BMP files with
// every header kind it knows; a bare packed DIB goes through the clipboard
// block reader, the one that knows that layout. An image that only Qt can
// decode is handed over as PNG, so that transparency is composited and the
// pixel ceiling checked in the same place as for files.
#include "app/ClipboardPicture.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstring>

#include "palettra/LuBmpFacts.h"
#include "toolkit/core/GlobalMemory.h"
#include "toolkit/core/Stream.h"
#include "toolkit/qt/CanvasSurface.h"

namespace {

const QString kBmpType = QStringLiteral("image/bmp");

// The picture formats the library reads, in the order they are preferred:
// lossless first.
const char* const kPictureTypes[] = {"image/bmp", "image/x-bmp", "image/x-ms-bmp", "image/png",
                                     "image/tiff", "image/webp", "image/gif", "image/jpeg"};

// The first words of a packed DIB: the size of a header one may have.
bool IsPackedDIB(const QByteArray& Bytes) {
  if (Bytes.size() < 4) return false;
  uint32_t headerSize = 0;
  for (int i = 3; i >= 0; --i) headerSize = (headerSize << 8) | uint8_t(Bytes[i]);
  return IsPackedDibHeaderSize(headerSize);
}

struct TGlobalBlockFree {
  void operator()(TGlobalBlock* Block) const { GlobalFree(Block); }
};

std::unique_ptr<TLuDIB> FromPackedDIB(const QByteArray& Bytes, const TLuLoadOptions& Options) {
  std::unique_ptr<TGlobalBlock, TGlobalBlockFree> block(GlobalAlloc(GHND, size_t(Bytes.size())));
  if (!block) throw EOutOfMemory("Out of memory");
  {
    const TGlobalLock lock(block.get());
    std::memcpy(lock.Memory(), Bytes.constData(), size_t(Bytes.size()));
  }
  auto image = std::make_unique<TLuDIB>();
  image->LoadOptions = Options;
  image->LoadFromClipboardFormat(CF_DIB, block.get(), nullptr);
  return image;
}

std::unique_ptr<TLuDIB> FromPicture(const QByteArray& Bytes, const TLuLoadOptions& Options) {
  TMemoryStream stream(std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
  auto image = std::make_unique<TLuDIB>();
  image->LoadOptions = Options;
  image->LoadPictureFromStream(&stream);
  return image;
}

QImage Rendered(TLuDIB& Image) {
  TCanvasSurface surface(Image.Width(), Image.Height());
  surface.Canvas()->Draw(0, 0, &Image);
  return surface.Snapshot();
}

}  // namespace

std::unique_ptr<QMimeData> PictureMimeData(TLuDIB& Image) {
  TMemoryStream file;
  Image.SaveToStream(&file);
  auto data = std::make_unique<QMimeData>();
  data->setData(kBmpType, QByteArray(reinterpret_cast<const char*>(file.Memory()), qsizetype(file.Size())));
  data->setImageData(Rendered(Image));
  return data;
}

void CopyPictureToClipboard(TLuDIB& Image) { QGuiApplication::clipboard()->setMimeData(PictureMimeData(Image).release()); }

std::unique_ptr<TLuDIB> PictureFromMimeData(const QMimeData& Data, const TLuLoadOptions& Options) {
  for (const char* type : kPictureTypes) {
    const QString name = QLatin1String(type);
    if (!Data.hasFormat(name)) continue;
    const QByteArray bytes = Data.data(name);
    if (bytes.isEmpty()) continue;
    if (name == kBmpType && IsPackedDIB(bytes)) return FromPackedDIB(bytes, Options);
    return FromPicture(bytes, Options);
  }
  if (!Data.hasImage()) return nullptr;
  const QImage image = qvariant_cast<QImage>(Data.imageData());
  if (image.isNull()) return nullptr;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return nullptr;
  return FromPicture(png, Options);
}

std::unique_ptr<TLuDIB> PictureFromClipboard(const TLuLoadOptions& Options) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data != nullptr ? PictureFromMimeData(*data, Options) : nullptr;
}

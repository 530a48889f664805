/*
 * Recognises a picture by its first bytes, decodes it with the matching reader and describes the
 * result. DecodePicture passes the whole buffer to PictureFormatOf, calls the reader, which also
 * fills a TPictureFacts, then narrows a 32-bit result whose alpha is all opaque when alpha is
 * kept. It builds the description text from the format name, the size and the reader's details.
 * BMP is recognised here but has no reader case, so it reaches the same unknown-picture error as
 * unrecognised data.
 */
#include "palettra/LuPicture.h"

#include <cstring>
#include <utility>

#include "dib/LuFileMap.h"
#include "dib/formats/picture_record.h"
#include "dib/formats/readers.h"

namespace {

// Count is checked first, so a buffer shorter than the signature never matches and is never read
// past its end.
bool StartsWith(const uint8_t* Head, size_t Count, const char* Signature, size_t Length) {
  return Count >= Length && std::memcmp(Head, Signature, Length) == 0;
}

}  // namespace

TLuPictureFormat PictureFormatOf(const uint8_t* Head, size_t Count) {
  if (StartsWith(Head, Count, "BM", 2)) return TLuPictureFormat::Bmp;
  if (StartsWith(Head, Count, "\x89PNG\r\n\x1a\n", 8)) return TLuPictureFormat::Png;
  if (StartsWith(Head, Count, "\xff\xd8\xff", 3)) return TLuPictureFormat::Jpeg;
  if (StartsWith(Head, Count, "GIF87a", 6) || StartsWith(Head, Count, "GIF89a", 6)) return TLuPictureFormat::Gif;
  // WebP is a RIFF container whose form type at offset 8 is WEBP; the size field between them is
  // not examined.
  if (StartsWith(Head, Count, "RIFF", 4) && Count >= 12 && std::memcmp(Head + 8, "WEBP", 4) == 0)
    return TLuPictureFormat::WebP;
  // Classic TIFF (42) and BigTIFF (43), in both byte orders.
  if (StartsWith(Head, Count, "II*\0", 4) || StartsWith(Head, Count, "MM\0*", 4) ||
      StartsWith(Head, Count, "II+\0", 4) || StartsWith(Head, Count, "MM\0+", 4))
    return TLuPictureFormat::Tiff;
  return TLuPictureFormat::Unknown;
}

const char* PictureFormatName(TLuPictureFormat Format) {
  switch (Format) {
    case TLuPictureFormat::Bmp: return "BMP";
    case TLuPictureFormat::Png: return "PNG";
    case TLuPictureFormat::Jpeg: return "JPEG";
    case TLuPictureFormat::Gif: return "GIF";
    case TLuPictureFormat::WebP: return "WebP";
    case TLuPictureFormat::Tiff: return "TIFF";
    default: return "unknown";
  }
}

std::string PictureSizeText(int64_t Width, int64_t Height) {
  return std::to_string(Width) + " x " + std::to_string(Height);
}

// Description may be null when only the pixels are wanted; a reader asked for headers only returns
// an empty record, which DropOpaqueAlpha leaves alone because its Bits are null.
TLuDIBData DecodePicture(const uint8_t* Data, size_t Size, const TLuLoadOptions& Options,
                         TLuPictureDescription* Description) {
  const TLuPictureFormat format = PictureFormatOf(Data, Size);
  TPictureFacts facts;
  TLuDIBData result;
  switch (format) {
    case TLuPictureFormat::Png: result = ReadPng(Data, Size, Options, facts); break;
    case TLuPictureFormat::Jpeg: result = ReadJpeg(Data, Size, Options, facts); break;
    case TLuPictureFormat::Gif: result = ReadGif(Data, Size, Options, facts); break;
    case TLuPictureFormat::WebP: result = ReadWebP(Data, Size, Options, facts); break;
    case TLuPictureFormat::Tiff: result = ReadTiff(Data, Size, Options, facts); break;
    default: throw ELuDIBInvalidDIBFile(kUnknownPictureMessage);
  }
  // The guard holds the result while DropOpaqueAlpha runs, and is dismissed once it returns.
  if (Options.KeepAlpha) {
    TLuRecordGuard guard(result);
    DropOpaqueAlpha(result);
    guard.Dismiss();
  }
  if (Description != nullptr) {
    Description->Format = format;
    // For example "GIF, 640 x 480, 8-bit palette, 256 entries": format name, size, then the
    // reader's own details.
    Description->Text = std::string(PictureFormatName(format)) + ", " + PictureSizeText(facts.Width, facts.Height) +
                        ", " + facts.Details;
    Description->Notes = std::move(facts.Notes);
  }
  return result;
}

// The readers behind DecodePicture, one per format. Each takes the whole
// file, checks the size, the pixel ceiling and the memory budget right after
// its headers, and returns a finished record (see picture.h for what images
// become), or under HeadersOnly a record without a block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"
#include "palettra/LuLoadOptions.h"

// What a reader tells of the file for its description: the picture's size,
// what follows the size ("8-bit palette, 256 entries, interlaced"), and what
// it passed over (TLuPictureDescription::Notes).
struct TPictureFacts {
  int64_t Width = 0;
  int64_t Height = 0;
  std::string Details;
  std::vector<std::string> Notes;
};

TLuDIBData ReadPng(const uint8_t* Data, size_t Size, const TLuLoadOptions& Options, TPictureFacts& Facts);
TLuDIBData ReadJpeg(const uint8_t* Data, size_t Size, const TLuLoadOptions& Options, TPictureFacts& Facts);
TLuDIBData ReadGif(const uint8_t* Data, size_t Size, const TLuLoadOptions& Options, TPictureFacts& Facts);
TLuDIBData ReadWebP(const uint8_t* Data, size_t Size, const TLuLoadOptions& Options, TPictureFacts& Facts);
TLuDIBData ReadTiff(const uint8_t* Data, size_t Size, const TLuLoadOptions& Options, TPictureFacts& Facts);

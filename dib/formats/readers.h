// The readers behind DecodePicture, one per format. Each takes the whole
// file, checks the size and the pixel ceiling right after its header, and
// returns a finished record (see picture.h for what images become).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "palettra/LuDIBErrors.h"
#include "palettra/LuDIBRecord.h"
#include "palettra/LuLoadOptions.h"

TLuDIBData ReadPng(const uint8_t* Data, size_t Size, const TLuLoadOptions& Options, std::string& Description);
TLuDIBData ReadJpeg(const uint8_t* Data, size_t Size, const TLuLoadOptions& Options, std::string& Description);
TLuDIBData ReadGif(const uint8_t* Data, size_t Size, const TLuLoadOptions& Options, std::string& Description);
TLuDIBData ReadWebP(const uint8_t* Data, size_t Size, const TLuLoadOptions& Options, std::string& Description);
TLuDIBData ReadTiff(const uint8_t* Data, size_t Size, const TLuLoadOptions& Options, std::string& Description);

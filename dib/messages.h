// The library's fixed failure texts that callers and tests tell failures
// apart by, each written once. The texts are the library's long-standing
// ones, their spelling included: scripts compare them.
#pragma once

namespace msg {

// BMP files and packed DIBs.
inline constexpr const char* kBmpFileType = "TLuInternalDIB.LoadFromFile: File type is invalid";
// The text raised when the header-size field of a BMP or packed DIB names no header the reader
// knows. The class and method prefix is part of the compared text, so moving a check to another
// method must not change the text it raises.
inline constexpr const char* kBmpHeaderSize = "TLuInternalDIB.LoadFromStream: Invalid Bitmap Header Size";
// This text and kBmpCoreBitCount differ by one letter, and that letter is all that lets a script
// tell the two bit-count failures apart, so both spellings must stay exactly as they are.
inline constexpr const char* kBmpInfoBitCount = "TLuInternalDIB.LoadFromStream: Invalid BitCout";
inline constexpr const char* kBmpCoreBitCount = "TLuInternalDIB.LoadFromStream: Invalid BitCount";
inline constexpr const char* kBmpCompression = "TLuInternalDIB.LoadFromStream: Unsupported Compression";
inline constexpr const char* kBmpMasks = "TLuInternalDIB.LoadFromStream: Invalid Masks";
inline constexpr const char* kBmpSize = "TLuInternalDIB.LoadFromStream: Invalid Width or Height";
// Two clipboard texts carry the TLuDIB prefix and one carries TLuInternalDIB. Callers match the
// prefix too, so a check that moves between the classes must keep the text it had.
inline constexpr const char* kClipboardData = "TLuDIB.LoadFromClipboardFormat: Invalid Clipboard Data";
inline constexpr const char* kClipboardBitCount = "TLuInternalDIB.LoadFromClipboardFormat: Invalid biBitCount";
inline constexpr const char* kClipboardFormat = "TLuDIB.LoadFromClipboardFormat: Invalid Clipboard Format or No Data";

// The storage and the graphic object.
inline constexpr const char* kCreateDIB = "TLuInternalDIB.CreateDIB: Invalid Parameters";
inline constexpr const char* kSharedStorage = "TLuInternalDIB.UpdatePalette: RefCount Must be 1";
inline constexpr const char* kInvalidWidth = "TLuDIB.SetWidth: Invalid Width";
inline constexpr const char* kInvalidHeight = "TLuDIB.SetWidth: Invalid Height";
inline constexpr const char* kInvalidBitCount = "TLuDIB.SetBitCount: Invalid BitCount";
inline constexpr const char* kInvalidPalette = "TLuDIB.SetPalette: Invalid Palette";
inline constexpr const char* kCanvasContext = "TLuDIBCanvas.Create: Cannot Create Memory DC";

// Pixel blocks.
inline constexpr const char* kBlockSize = "GetFileMap: Cannot Make File Mapping Object";
inline constexpr const char* kBlockMap = "GetFileMap: Cannot Make View of File Map";
inline constexpr const char* kBlockUnmap = "ReleaseFileMap: Failed To Unmap View of File map";

// Conversions between pixel formats.
inline constexpr const char* kPixelFormat = "TLuIntenalDIB.SetPixelsFormat: PixelFormat Error";
// These six texts are GetPixelFormat's ELuDIBInvalidDIB reasons. The bit count in parentheses
// tells which storage check the image failed, and the last one covers a bit count that has no text
// of its own.
inline constexpr const char* kInvalidDIB1Bit = "TLuInternalDIB.GetPixelFormat: Invalid DIB(1Bit)";
inline constexpr const char* kInvalidDIB4Bit = "TLuInternalDIB.GetPixelFormat: Invalid DIB(4Bit)";
inline constexpr const char* kInvalidDIB8Bit = "TLuInternalDIB.GetPixelFormat: Invalid DIB(8Bit)";
inline constexpr const char* kInvalidDIB24Bit = "TLuInternalDIB.GetPixelFormat: Invalid DIB(24Bit)";
inline constexpr const char* kInvalidDIB32Bit = "TLuInternalDIB.GetPixelFormat: Invalid DIB(32Bit)";
inline constexpr const char* kInvalidDIBBitCount = "TLuInternalDIB.GetPixelFormat: Invalid DIB(Illegal BitCount)";

}  // namespace msg

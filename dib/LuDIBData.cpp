#include "dib/LuDIBData.h"

#include <sys/mman.h>

#include <cstring>
#include <unordered_map>

namespace {

// Blocks above this size ask for transparent huge pages: page faults dominate
// the cost of every conversion, and huge pages cut them by a factor of 512.
constexpr size_t kHugePageThreshold = 2u << 20;

// Block address -> mapped length, since munmap needs the length that
// UnmapViewOfFile never asked for. The library is single-threaded.
std::unordered_map<void*, size_t>& LiveBlocks() {
  static std::unordered_map<void*, size_t> blocks;
  return blocks;
}

}  // namespace

void DIBAssert(bool Condition, const std::string& Message) {
  if (!Condition) throw ELuDIBAssert(Message);
}

void GetFileMap(int32_t Size, HANDLE& MapHandle, void*& Bits) {
  MapHandle = nullptr;
  Bits = nullptr;
  if (Size <= 0) throw EOutOfResources("GetFileMap: Cannot Make File Mapping Object");
  // The kernel places an anonymous mapping on a huge-page boundary only when
  // its length is a multiple of the huge-page size; a 12,000,000-byte block
  // otherwise faults in 4 KB pages and costs several times more.
  size_t length = size_t(Size);
  if (length >= kHugePageThreshold) length = (length + kHugePageThreshold - 1) / kHugePageThreshold * kHugePageThreshold;
  void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw EOutOfResources("GetFileMap: Cannot Make View of File Map");
  if (length >= kHugePageThreshold) ::madvise(p, length, MADV_HUGEPAGE);
  try {
    LiveBlocks().emplace(p, length);
  } catch (...) {
    ::munmap(p, length);
    throw EOutOfResources("GetFileMap: Cannot Make View of File Map");
  }
  MapHandle = p;
  Bits = p;
}

void ReleaseFileMap(HANDLE MapHandle, void* Bits) {
  auto& blocks = LiveBlocks();
  const auto it = blocks.find(Bits);
  DIBAssert(it != blocks.end() && MapHandle == Bits && ::munmap(Bits, it->second) == 0,
            "ReleaseFileMap: Failed To Unmap View of File map");
  blocks.erase(it);
}

int64_t LiveFileMapCount() { return int64_t(LiveBlocks().size()); }

int32_t ColorsForBitCount(int32_t BitCount) {
  switch (BitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

int32_t MaskShift(uint32_t Mask) {
  int32_t s = 0;
  while (Mask >= 256) {
    Mask >>= 1;
    ++s;
  }
  while (Mask < 128) {
    Mask <<= 1;
    --s;
  }
  return s;
}

int64_t RecordStride(const TLuDIBData& Data) { return DibStride(Data.Header.biWidth, Data.Header.biBitCount); }

int64_t UncompressedSize(int32_t Width, int32_t Height, int32_t BitCount) {
  const int64_t h = Height < 0 ? -int64_t(Height) : int64_t(Height);
  return DibStride(Width, BitCount) * h;
}

TLuPixelBlock::TLuPixelBlock(int64_t Size)
    : FSize(Size > 0 && Size <= std::numeric_limits<int32_t>::max() ? int32_t(Size) : 0) {
  GetFileMap(FSize, FMapHandle, FBits);
}

TLuPixelBlock::~TLuPixelBlock() {
  if (FBits != nullptr) {
    try {
      ReleaseFileMap(FMapHandle, FBits);
    } catch (...) {
    }
  }
}

TLuDIBData TLuPixelBlock::Commit(const TLuDIBData& Source, int BitCount, DWORD Compression, DWORD SizeImage) {
  TLuDIBData result = Source;
  result.BitsSize = FSize;
  result.MapHandle = FMapHandle;
  result.Bits = FBits;
  result.Header.biBitCount = WORD(BitCount);
  result.Header.biCompression = Compression;
  result.Header.biSizeImage = SizeImage;
  FMapHandle = nullptr;
  FBits = nullptr;
  return result;
}

TLuRecordGuard::~TLuRecordGuard() {
  if (FData != nullptr && FData->Bits != nullptr) {
    try {
      ReleaseFileMap(FData->MapHandle, FData->Bits);
    } catch (...) {
    }
    FData->Bits = nullptr;
    FData->MapHandle = nullptr;
  }
}

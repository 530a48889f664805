#include "dib/LuFileMap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "dib/messages.h"

namespace {

// Blocks above this size ask for transparent huge pages: page faults dominate
// the cost of every conversion, and huge pages cut them by a factor of 512.
constexpr size_t kHugePageThreshold = 2u << 20;

// Guards the live blocks and the spares: conversions of different images
// may run on different threads (a converter's batch).
std::mutex& BlockLock() {
  static std::mutex lock;
  return lock;
}

// Block address -> mapped length, since munmap needs the length that
// UnmapViewOfFile never asked for.
std::unordered_map<void*, size_t>& LiveBlocks() {
  static std::unordered_map<void*, size_t> blocks;
  return blocks;
}

// Released large blocks kept for the next request of the same length: every
// conversion releases blocks of the sizes the next one asks for, and
// rewriting warm pages costs less than faulting in and zeroing fresh ones.
// Small blocks are always unmapped; the spares are bounded in count and bytes.
struct TSpareBlock {
  void* Address;
  size_t Length;
};
constexpr size_t kMaxSpareBlocks = 2;
constexpr size_t kMaxSpareBytes = 160u << 20;

std::vector<TSpareBlock>& Spares() {
  static std::vector<TSpareBlock> spares;
  return spares;
}

// A spare of exactly Length, else the front of the smallest longer one: a
// decode's working block, released before the conversion asks for its
// smaller output block, then gives that block warm pages. The rest of the
// spare stays one (lengths of spares are whole huge pages, so it starts on
// a huge-page boundary too).
void* TakeSpare(size_t Length) {
  if (Length < kHugePageThreshold) return nullptr;  // never kept
  auto& spares = Spares();
  auto best = spares.end();
  for (auto it = spares.begin(); it != spares.end(); ++it) {
    if (it->Length == Length) {
      best = it;
      break;
    }
    if (it->Length > Length && (best == spares.end() || it->Length < best->Length)) best = it;
  }
  if (best == spares.end()) return nullptr;
  void* p = best->Address;
  if (best->Length == Length) {
    spares.erase(best);
    return p;
  }
  best->Address = static_cast<uint8_t*>(p) + Length;
  best->Length -= Length;
  if (best->Length < kHugePageThreshold) {
    ::munmap(best->Address, best->Length);
    spares.erase(best);
  }
  return p;
}

// Keeps a released block as a spare or gives it back to the system.
bool Retire(void* Address, size_t Length) {
  if (Length < kHugePageThreshold || Length > kMaxSpareBytes) return ::munmap(Address, Length) == 0;
  auto& spares = Spares();
  spares.insert(spares.begin(), TSpareBlock{Address, Length});
  size_t bytes = 0;
  for (const TSpareBlock& b : spares) bytes += b.Length;
  while (spares.size() > kMaxSpareBlocks || bytes > kMaxSpareBytes) {
    bytes -= spares.back().Length;
    ::munmap(spares.back().Address, spares.back().Length);
    spares.pop_back();
  }
  return true;
}

size_t MappedLength(int32_t Size) {
  // The kernel places an anonymous mapping on a huge-page boundary only when
  // its length is a multiple of the huge-page size; a 12,000,000-byte block
  // otherwise faults in 4 KB pages and costs several times more.
  size_t length = size_t(Size);
  if (length >= kHugePageThreshold) length = (length + kHugePageThreshold - 1) / kHugePageThreshold * kHugePageThreshold;
  return length;
}

void ObtainBlock(int32_t Size, bool Zeroed, HANDLE& MapHandle, void*& Bits) {
  MapHandle = nullptr;
  Bits = nullptr;
  if (Size <= 0) throw EOutOfResources(msg::kBlockSize);
  const size_t length = MappedLength(Size);
  void* p;
  {
    const std::lock_guard<std::mutex> lock(BlockLock());
    p = TakeSpare(length);
  }
  if (p != nullptr) {
    if (Zeroed) std::memset(p, 0, size_t(Size));
  } else {
    p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw EOutOfResources(msg::kBlockMap);
    if (length >= kHugePageThreshold) ::madvise(p, length, MADV_HUGEPAGE);
  }
  try {
    const std::lock_guard<std::mutex> lock(BlockLock());
    LiveBlocks().emplace(p, length);
  } catch (...) {
    ::munmap(p, length);
    throw EOutOfResources(msg::kBlockMap);
  }
  MapHandle = p;
  Bits = p;
}

}  // namespace

void GetFileMap(int32_t Size, HANDLE& MapHandle, void*& Bits) { ObtainBlock(Size, true, MapHandle, Bits); }

void GetFileMapForOverwrite(int32_t Size, HANDLE& MapHandle, void*& Bits) {
  ObtainBlock(Size, false, MapHandle, Bits);
}

void ReleaseFileMap(HANDLE MapHandle, void* Bits) {
  const std::lock_guard<std::mutex> lock(BlockLock());
  auto& blocks = LiveBlocks();
  const auto it = blocks.find(Bits);
  DIBAssert(it != blocks.end() && MapHandle == Bits && Retire(Bits, it->second),
            msg::kBlockUnmap);
  blocks.erase(it);
}

void ShrinkFileMap(void* Bits, int32_t Size) {
  const std::lock_guard<std::mutex> lock(BlockLock());
  auto& blocks = LiveBlocks();
  const auto it = blocks.find(Bits);
  DIBAssert(it != blocks.end(), "ShrinkFileMap: Unknown Block");
  const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  // Kept at a length MappedLength gives, so a spare made of it is reused.
  size_t length = MappedLength(std::max<int32_t>(Size, 1));
  length = (length + page - 1) / page * page;
  if (length >= it->second) return;
  if (::munmap(static_cast<uint8_t*>(Bits) + length, it->second - length) == 0) it->second = length;
}

int64_t LiveFileMapCount() {
  const std::lock_guard<std::mutex> lock(BlockLock());
  return int64_t(LiveBlocks().size());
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

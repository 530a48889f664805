#include "tests/support/GuardedBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace testing_support {

// Maps the size rounded up to whole pages plus one more page, revokes all access to that last
// page, and copies the bytes so they end exactly at it. With 4096-byte pages and 10 bytes, two
// pages are mapped and the data starts 4086 bytes in.
GuardedBlock::GuardedBlock(const std::vector<uint8_t>& Bytes) : FSize(Bytes.size()) {
  const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  const size_t readable = (Bytes.size() + page - 1) / page * page;
  FMapped = readable + page;
  void* p = ::mmap(nullptr, FMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::runtime_error("GuardedBlock: mmap failed");
  FBase = static_cast<uint8_t*>(p);
  // If this fails, the mapping is released before throwing.
  if (::mprotect(FBase + readable, page, PROT_NONE) != 0) {
    ::munmap(FBase, FMapped);
    throw std::runtime_error("GuardedBlock: mprotect failed");
  }
  FData = FBase + readable - Bytes.size();
  if (!Bytes.empty()) std::memcpy(FData, Bytes.data(), Bytes.size());
}

GuardedBlock::~GuardedBlock() { ::munmap(FBase, FMapped); }

}  // namespace testing_support

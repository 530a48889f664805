// Bytes placed so that the last one sits right before an inaccessible page: a
// reader that goes one byte past them faults at once, with or without a
// sanitizer (heap and mmap blocks are rounded up, so over-reads of those
// often go unnoticed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

class GuardedBlock {
 public:
  explicit GuardedBlock(const std::vector<uint8_t>& Bytes);
  ~GuardedBlock();
  GuardedBlock(const GuardedBlock&) = delete;
  GuardedBlock& operator=(const GuardedBlock&) = delete;

  // The first byte; for no bytes at all, the first byte of the guard page.
  uint8_t* Data() const { return FData; }
  size_t Size() const { return FSize; }

 private:
  uint8_t* FBase = nullptr;
  size_t FMapped = 0;
  uint8_t* FData = nullptr;
  size_t FSize = 0;
};

}  // namespace testing_support

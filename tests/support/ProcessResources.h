// What the process holds, read from /proc/self: open file descriptors and
// memory mappings. Leak checks take these before and after a stretch of work;
// pixel blocks are mappings of their own, so a block lost past the library's
// own count shows up here too.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

namespace testing_support {

int OpenDescriptorCount();
int MappingCount();

// AddressSanitizer maps memory of its own whenever it likes (a new size class
// in its allocator, a larger stack-trace depot), so under it the mapping count
// says nothing about the code under test and only descriptors are compared.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMappingsAreStable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kMappingsAreStable = false;
#else
inline constexpr bool kMappingsAreStable = true;
#endif
#else
inline constexpr bool kMappingsAreStable = true;
#endif

struct ProcessResources {
  int Descriptors = 0;
  int Mappings = 0;
  static ProcessResources Now() { return {OpenDescriptorCount(), MappingCount()}; }
};

inline std::ostream& operator<<(std::ostream& os, const ProcessResources& r) {
  return os << r.Descriptors << " descriptors, " << r.Mappings << " mappings";
}

// Success when the process holds what it held at Before (mappings only where
// they are stable).
::testing::AssertionResult HoldsAsBefore(const ProcessResources& Before);

}  // namespace testing_support

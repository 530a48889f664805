// What every fuzz target shares: a reader that takes the target's parameters
// from the front of the input (the rest is the image data), and the check that
// turns a broken promise into a crash libFuzzer reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Aborts with the message: a finding, like any sanitizer report.
#define FUZZ_CHECK(Condition, Message)                                                         \
  do {                                                                                         \
    if (!(Condition)) {                                                                        \
      std::fprintf(stderr, "FUZZ_CHECK failed at %s:%d: %s\n", __FILE__, __LINE__, (Message)); \
      std::abort();                                                                            \
    }                                                                                          \
  } while (0)

// Parameters are read little-endian from the front; an input too short for
// them reads zeros, so every input is a valid case.
class TFuzzInput {
 public:
  TFuzzInput(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}

  uint8_t U8() { return uint8_t(Take(1)); }
  uint16_t U16() { return uint16_t(Take(2)); }
  uint32_t U32() { return uint32_t(Take(4)); }
  int32_t I32() { return int32_t(U32()); }

  const uint8_t* Rest() const { return FData + FPos; }
  size_t RestSize() const { return FSize - FPos; }

 private:
  uint64_t Take(int Bytes) {
    uint64_t v = 0;
    for (int i = 0; i < Bytes && FPos < FSize; ++i) v |= uint64_t(FData[FPos++]) << (8 * i);
    return v;
  }

  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

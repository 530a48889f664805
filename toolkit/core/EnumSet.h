// A set of the values of a small enumeration (at most 32 values), the
// toolkit's "set of" type: button sets, attribute sets.
#pragma once

#include <cstdint>
#include <initializer_list>

template <typename E>
class TEnumSet {
 public:
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<E> Values) {
    for (E v : Values) FBits |= Bit(v);
  }
  constexpr bool Contains(E Value) const { return (FBits & Bit(Value)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TEnumSet& Include(E Value) {
    FBits |= Bit(Value);
    return *this;
  }
  constexpr TEnumSet& Exclude(E Value) {
    FBits &= ~Bit(Value);
    return *this;
  }
  constexpr bool operator==(const TEnumSet&) const = default;

 private:
  static constexpr uint32_t Bit(E v) { return uint32_t(1) << unsigned(v); }
  uint32_t FBits = 0;
};

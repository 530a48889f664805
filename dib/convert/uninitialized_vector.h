// A vector whose new elements are left as they are instead of zeroed, for
// lists that worker threads fill part by part: each part's pages are first
// touched by the thread that fills them, and not once more beforehand by
// the thread that made the list (a fresh page's first touch is the costly
// part under a hypervisor). Only for element types that need no
// constructor; every element must be written before it is read.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

template <class T>
struct TUninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TUninitializedAllocator<U>;
  };
  TUninitializedAllocator() = default;
  template <class U>
  TUninitializedAllocator(const TUninitializedAllocator<U>&) {}
  template <class U>
  void construct(U* P) {
    ::new (static_cast<void*>(P)) U;
  }
  template <class U, class... TArgs>
  void construct(U* P, TArgs&&... Args) {
    ::new (static_cast<void*>(P)) U(std::forward<TArgs>(Args)...);
  }
};

template <class T>
  requires std::is_trivially_default_constructible_v<T>
using TUninitializedVector = std::vector<T, TUninitializedAllocator<T>>;

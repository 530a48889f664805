// The screen size as the toolkit's screen object reports it, through a seam so
// that tests can pretend any resolution.
#pragma once

#include <cstdint>
#include <optional>

struct TScreenSize {
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const TScreenSize&) const = default;
};

// The primary screen's size in pixels (0 x 0 without a screen), or the size a
// TScopedScreenSize put in force.
TScreenSize ScreenSize();

// Makes ScreenSize report Width x Height for its own lifetime.
class TScopedScreenSize {
 public:
  TScopedScreenSize(int32_t Width, int32_t Height);
  ~TScopedScreenSize();
  TScopedScreenSize(const TScopedScreenSize&) = delete;
  TScopedScreenSize& operator=(const TScopedScreenSize&) = delete;

 private:
  std::optional<TScreenSize> FPrevious;
};

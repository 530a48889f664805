// How many threads a conversion may use. The count is a setting of the
// thread that starts the conversion, 1 unless it asks for more, so a
// conversion runs on its caller's thread alone unless the caller says
// otherwise. Results never depend on the count, and the progress notices
// come from the calling thread in the same order and number.
#pragma once

// The count for conversions started from the calling thread: 1 to 256.
int LuWorkerThreads();

// Sets the calling thread's count for as long as it exists (values outside
// 1 .. 256 are clamped), then puts the previous one back.
class TLuWorkerThreads {
 public:
  explicit TLuWorkerThreads(int Count);
  ~TLuWorkerThreads();
  TLuWorkerThreads(const TLuWorkerThreads&) = delete;
  TLuWorkerThreads& operator=(const TLuWorkerThreads&) = delete;

 private:
  int FPrevious;
};

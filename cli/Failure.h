// What the converter says about a file that failed: the library's own
// message, followed by the reason behind it when the system gave one, so a
// full disk reads "Stream write error: No space left on device" and a failed
// allocation says how much the image needed.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

// A failure of one file, about the file named in File (the input, or the
// output when writing it failed); what() is the full message.
class EFileFailed : public std::runtime_error {
 public:
  EFileFailed(std::string File, const std::string& Message) : std::runtime_error(Message), FFile(std::move(File)) {}
  const std::string& File() const { return FFile; }

 private:
  std::string FFile;
};

// E's message with its reason: a stream error's system error as the system
// words it; for a failed allocation "Out of memory", and when NeededBytes is
// above 0 "Out of memory: the image needs N MB" (N rounded up); for an
// image over the pixel ceiling, how to change the ceiling; for a run-length
// encoding that does not pay, that in plain words and --fallback, the
// library's text after them.
std::string FailureMessage(const std::exception& E, int64_t NeededBytes = 0);

// The bytes of the pixels of a Width x |Height| image at BitCount bits per
// pixel, rows padded to 4 bytes; 0 when the size is unknown (zero).
int64_t PixelBytes(int64_t Width, int64_t Height, int BitCount);

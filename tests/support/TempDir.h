// A fresh directory under the system's temporary directory (or a given one),
// removed with everything in it when the object goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  // Under Base instead of the system's temporary directory.
  explicit TempDir(const std::filesystem::path& Base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  // Writes Bytes to the named file in the directory and returns its path.
  std::string Write(const std::string& Name, const std::vector<uint8_t>& Bytes) const;

 private:
  std::filesystem::path FPath;
};

}  // namespace testing_support

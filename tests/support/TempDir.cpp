#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const fs::path& Base) {
  std::string pattern = (Base / "palettra-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(FPath, ignored);
}

std::string TempDir::Write(const std::string& Name, const std::vector<uint8_t>& Bytes) const {
  const std::string path = (FPath / Name).string();
  // A new file rather than a truncated one: ext4 flushes a file that was
  // truncated and rewritten when it is closed, and tests rewrite thousands.
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  size_t done = 0;
  while (done < Bytes.size()) {
    const ssize_t n = ::write(fd, Bytes.data() + done, Bytes.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  ::close(fd);
  if (done != Bytes.size()) throw std::runtime_error("cannot write " + path);
  return path;
}

}  // namespace testing_support

#include "tests/support/ProcessResources.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

int OpenDescriptorCount() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) throw std::runtime_error("cannot list /proc/self/fd");
  int count = 0;
  while (const dirent* e = ::readdir(dir))
    if (e->d_name[0] != '.') ++count;
  ::closedir(dir);
  return count - 1;  // the listing's own descriptor
}

int MappingCount() {
  // Read with plain system calls: a stdio or iostream buffer would be a heap
  // allocation of its own while the list is taken.
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open /proc/self/maps");
  char buffer[4096];
  int lines = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
  }
  ::close(fd);
  return lines;
}

::testing::AssertionResult HoldsAsBefore(const ProcessResources& Before) {
  const ProcessResources now = ProcessResources::Now();
  if (now.Descriptors == Before.Descriptors && (!kMappingsAreStable || now.Mappings == Before.Mappings))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the process held " << Before << " and now holds " << now;
}

}  // namespace testing_support

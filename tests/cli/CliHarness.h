// Runs the built palettra-convert as a child process and gives the tests what
// they need around it: a scratch folder per test, BMP fixtures written to
// files, and the loaded result of a conversion.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "palettra/LuInternalDIB.h"
#include "tests/support/BmpBuilder.h"
#include "toolkit/core/Stream.h"

namespace cli_test {

namespace fs = std::filesystem;
using testing_support::Bmp24;
using Bytes = std::vector<uint8_t>;

struct RunResult {
  int Status = -1;  // exit status, or -1 when the process did not exit normally
  Bytes Out;
  std::string Err;
  std::string OutText() const { return std::string(Out.begin(), Out.end()); }
};

// Where the converter's standard output goes: a pipe the harness reads, a
// device that is always full, nowhere (closed), or a pipe nobody reads.
enum class StdoutKind { Pipe, Full, Closed, BrokenPipe };

// One run of the converter: Args in Dir, In on standard input. A
// FileSizeLimit above 0 caps the size of any file it writes (ulimit -f); an
// AddressSpaceLimit above 0 caps its memory (ulimit -v).
struct Invocation {
  std::vector<std::string> Args;
  Bytes In;
  fs::path Dir;
  rlim_t FileSizeLimit = 0;
  rlim_t AddressSpaceLimit = 0;
  // Above 0: the most descriptors it may have open (ulimit -n).
  rlim_t DescriptorLimit = 0;
  StdoutKind Stdout = StdoutKind::Pipe;
  // When set, standard input is this file (or folder) opened for reading
  // instead of a pipe fed with In.
  fs::path StdinPath;
};

// Runs the converter, collecting standard output and error (read
// concurrently, so large outputs cannot dead-lock the pipes).
inline RunResult RunCli(const Invocation& Run) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  if (Run.Stdout == StdoutKind::BrokenPipe) ::close(out[0]);
  // A converter that stops reading its input early must not kill the test.
  ::signal(SIGPIPE, SIG_IGN);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    if (!Run.StdinPath.empty()) {
      const int file = ::open(Run.StdinPath.c_str(), O_RDONLY);
      if (file < 0) ::_exit(125);
      ::dup2(file, 0);
    }
    ::dup2(err[1], 2);
    switch (Run.Stdout) {
      case StdoutKind::Pipe:
      case StdoutKind::BrokenPipe: ::dup2(out[1], 1); break;
      case StdoutKind::Full: {
        const int full = ::open("/dev/full", O_WRONLY);
        if (full < 0) ::_exit(125);
        ::dup2(full, 1);
        break;
      }
      case StdoutKind::Closed: ::close(1); break;
    }
    if (!Run.Dir.empty() && ::chdir(Run.Dir.c_str()) != 0) ::_exit(126);
    if (Run.FileSizeLimit > 0) {
      const rlimit limit{Run.FileSizeLimit, Run.FileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (Run.AddressSpaceLimit > 0) {
      const rlimit limit{Run.AddressSpaceLimit, Run.AddressSpaceLimit};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    if (Run.DescriptorLimit > 0) {
      const rlimit limit{Run.DescriptorLimit, Run.DescriptorLimit};
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(PALETTRA_CONVERT)};
    for (const std::string& a : Run.Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(PALETTRA_CONVERT, argv.data());
    ::_exit(127);
  }
  const Bytes& In = Run.In;
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  RunResult r;
  size_t fed = 0;
  int inFd = in[1];
  if (In.empty()) {
    ::close(inFd);
    inFd = -1;
  } else {
    ::fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  bool outOpen = Run.Stdout == StdoutKind::Pipe, errOpen = true;
  char buffer[65536];
  while (outOpen || errOpen) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
    if (!outOpen) fds[0].fd = -1;
    if (!errOpen) fds[1].fd = -1;
    if (::poll(fds, 3, -1) < 0 && errno != EINTR) break;
    if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = ::write(inFd, In.data() + fed, In.size() - fed);
      if (n > 0) fed += size_t(n);
      if (n < 0 && errno != EAGAIN) fed = In.size();  // the child stopped reading
      if (fed == In.size()) {
        ::close(inFd);
        inFd = -1;
      }
    }
    if (fds[0].revents) {
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n > 0) r.Out.insert(r.Out.end(), buffer, buffer + n);
      else outOpen = false;
    }
    if (fds[1].revents) {
      const ssize_t n = ::read(err[0], buffer, sizeof buffer);
      if (n > 0) r.Err.append(buffer, size_t(n));
      else errOpen = false;
    }
  }
  if (inFd >= 0) ::close(inFd);
  if (Run.Stdout != StdoutKind::BrokenPipe) ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline RunResult RunCli(const std::vector<std::string>& Args, const Bytes& In = {}, const fs::path& Dir = {},
                        rlim_t FileSizeLimit = 0) {
  Invocation run;
  run.Args = Args;
  run.In = In;
  run.Dir = Dir;
  run.FileSizeLimit = FileSizeLimit;
  return RunCli(run);
}

// Runs the converter with standard error on a pseudo-terminal, returning
// everything the terminal got in Err. Standard output goes to a pipe (Out),
// or to the terminal too when StdoutOnTerminal; standard input is
// /dev/null, or the terminal when StdinOnTerminal.
inline RunResult RunOnTerminal(const std::vector<std::string>& Args, const fs::path& Dir = {},
                               bool StdoutOnTerminal = false, bool StdinOnTerminal = false) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    const int nul = ::open("/dev/null", O_RDONLY);
    ::dup2(StdinOnTerminal ? slave : nul, 0);
    ::dup2(StdoutOnTerminal ? slave : out[1], 1);
    ::dup2(slave, 2);
    if (!Dir.empty() && ::chdir(Dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(PALETTRA_CONVERT)};
    for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(PALETTRA_CONVERT, argv.data());
    ::_exit(127);
  }
  ::close(slave);
  ::close(out[1]);
  RunResult r;
  char buffer[65536];
  bool termOpen = true, outOpen = true;
  while (termOpen || outOpen) {
    pollfd fds[2] = {{termOpen ? master : -1, POLLIN, 0}, {outOpen ? out[0] : -1, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[0].revents) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) r.Err.append(buffer, size_t(n));
      else termOpen = false;  // EIO once the child has closed the terminal
    }
    if (fds[1].revents) {
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n > 0) r.Out.insert(r.Out.end(), buffer, buffer + n);
      else outOpen = false;
    }
  }
  ::close(master);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Starts the converter in Dir without waiting for it: standard output goes
// to StdoutFd (nowhere when -1), standard input and error nowhere.
inline pid_t StartCli(const std::vector<std::string>& Args, const fs::path& Dir, int StdoutFd = -1) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int nul = ::open("/dev/null", O_RDWR);
    ::dup2(nul, 0);
    ::dup2(StdoutFd >= 0 ? StdoutFd : nul, 1);
    ::dup2(nul, 2);
    if (::chdir(Dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(PALETTRA_CONVERT)};
    for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(PALETTRA_CONVERT, argv.data());
    ::_exit(127);
  }
  return pid;
}

inline void WriteBytes(const fs::path& Path, const Bytes& Data) {
  std::ofstream f(Path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
  if (!f) throw std::runtime_error("cannot write " + Path.string());
}

inline Bytes ReadBytes(const fs::path& Path) {
  std::ifstream f(Path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The image in a BMP file (or in bytes), as the library stores it.
inline std::unique_ptr<TLuInternalDIB> LoadImage(const Bytes& Data) {
  auto image = std::make_unique<TLuInternalDIB>();
  TMemoryStream stream(Data);
  image->LoadFromStream(&stream);
  return image;
}
inline std::unique_ptr<TLuInternalDIB> LoadImage(const fs::path& Path) { return LoadImage(ReadBytes(Path)); }

// Names of the entries of a folder, sorted.
inline std::vector<std::string> Entries(const fs::path& Dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A scratch folder of its own for every test, removed afterwards.
class CliTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "palettra-cli-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    Dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
  fs::path Put(const std::string& Name, const Bytes& Data) {
    WriteBytes(Dir / Name, Data);
    return Dir / Name;
  }
  std::string P(const std::string& Name) const { return (Dir / Name).string(); }

  fs::path Dir;
};

// --- Fixtures -------------------------------------------------------------


// A small picture with what photographs have: a smooth sky, shaded shapes and
// a few sharp edges, several thousand distinct colours, and flat enough
// stretches that run-length encodings pay after a colour reduction.
inline Bytes PhotoBmp(int32_t W = 96, int32_t H = 64) {
  return Bmp24(W, H, [W, H](int32_t x, int32_t y) -> uint32_t {
    const double fx = double(x) / W, fy = double(y) / H;
    double r, g, b;
    if (fy < 0.45) {  // sky: light near the horizon
      r = 90 + 120 * fy;
      g = 140 + 100 * fy;
      b = 230 - 20 * fy;
    } else {  // hills shaded from left to right
      const double shade = 0.6 + 0.4 * std::sin(3.0 * fx + 2.0 * fy);
      r = 60 * shade + 40 * fy;
      g = 150 * shade;
      b = 40 * shade + 20 * fx;
    }
    const double dx = fx - 0.7, dy = fy - 0.2;
    if (dx * dx + dy * dy < 0.01) {  // the sun
      r = 255;
      g = 230 - 400 * (dx * dx + dy * dy) * 10;
      b = 120;
    }
    auto q = [](double v) { return uint32_t(std::lround(std::fmin(std::fmax(v, 0.0), 255.0))); };
    return q(r) << 16 | q(g) << 8 | q(b);
  });
}

// An 8-bit image of independent random indices: no run-length encoding pays.
inline Bytes NoisyBmp8(int32_t W = 64, int32_t H = 32, uint32_t Seed = 7) {
  testing_support::BmpLayout layout;
  layout.Width = W;
  layout.Height = H;
  layout.BitCount = 8;
  layout.ClrUsed = 256;
  layout.Colors = testing_support::RampColors(256);
  const int32_t stride = (W + 3) / 4 * 4;
  layout.Pixels.assign(size_t(stride) * size_t(H), 0);
  uint32_t s = Seed;
  for (int32_t row = 0; row < H; ++row)
    for (int32_t x = 0; x < W; ++x) {
      s = s * 1664525u + 1013904223u;
      layout.Pixels[size_t(row) * size_t(stride) + size_t(x)] = uint8_t(s >> 24);
    }
  return testing_support::BuildBmp(layout);
}

inline bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// Files a failed save could leave behind: the atomic write's temporaries.
inline std::vector<std::string> Temporaries(const fs::path& Dir) {
  std::vector<std::string> found;
  for (const std::string& name : Entries(Dir))
    if (Contains(name, ".palettra-")) found.push_back(name);
  return found;
}

}  // namespace cli_test

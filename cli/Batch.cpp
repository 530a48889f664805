// The parallel batch: Workers turns at the processor (a counting semaphore)
// shared by twice as many threads, so that a thread waiting for its output
// to reach the disk has handed its turn to the next file; fewer threads when
// the descriptor limit has no room for them. Threads take the
// items in input order; the calling thread prints each item's log as soon
// as that item and all before it are done.
#include "cli/Batch.h"

#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/Console.h"
#include "cli/Converter.h"
#include "cli/Failure.h"

namespace {

// One item's result, filled by the thread that converted it.
struct TOutcome {
  TFileLog Log;
  std::optional<EFileFailed> Failure;
  bool Done = false;
};

// An output's names: the one given, and the file it leads to when it exists
// (a symbolic link in the folder may lead to another item's output).
std::vector<std::string> KeysOf(const std::string& Path) {
  std::vector<std::string> keys{"name:" + Path};
  if (const auto id = FileIdOf(Path)) keys.push_back("file:" + std::to_string(id->first) + ":" + std::to_string(id->second));
  return keys;
}

// For each item, the earlier items that write the same output: it must not
// start before they are done, so that it is refused exactly as in a
// sequential run. (An item that reads another's output writes that output
// too: outputs are named after their inputs.)
std::vector<std::vector<size_t>> Dependencies(const std::vector<TBatchItem>& Items) {
  std::map<std::string, std::vector<size_t>> writers;
  std::vector<std::vector<size_t>> after(Items.size());
  for (size_t i = 0; i < Items.size(); ++i) {
    std::set<size_t> earlier;
    const auto keys = KeysOf(Items[i].Output);
    for (const std::string& key : keys)
      for (size_t j : writers[key]) earlier.insert(j);
    after[i].assign(earlier.begin(), earlier.end());
    for (const std::string& key : keys) writers[key].push_back(i);
  }
  return after;
}

// A turn at the processor, given back early (once the output is encoded)
// or when the conversion ends, whichever comes first.
class TTurn {
 public:
  explicit TTurn(std::counting_semaphore<>& Turns) : FTurns(Turns) { FTurns.acquire(); }
  ~TTurn() { GiveBack(); }
  TTurn(const TTurn&) = delete;
  TTurn& operator=(const TTurn&) = delete;
  void GiveBack() {
    if (FHeld) FTurns.release();
    FHeld = false;
  }

 private:
  std::counting_semaphore<>& FTurns;
  bool FHeld = true;
};

// Descriptors a converting thread holds at once: its input or its output's
// temporary (the input is closed before the output is opened), with one to
// spare for what the libraries open.
constexpr rlim_t kDescriptorsPerThread = 2;
// Left free for the process itself (standard streams, the console, the
// libraries' own) beyond those open when the batch starts.
constexpr rlim_t kSpareDescriptors = 8;

// Descriptors open now; /proc missing, a guess that errs high.
rlim_t OpenDescriptors() {
  std::error_code error;
  rlim_t open = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error))
    ++open;
  return error || open == 0 ? 64 : open;
}

// How many converting threads the descriptor limit (ulimit -n) leaves room
// for, so that no file fails with "Too many open files"; at least one.
size_t ThreadsTheDescriptorsAllow() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  const rlim_t taken = OpenDescriptors() + kSpareDescriptors;
  if (limit.rlim_cur <= taken + kDescriptorsPerThread) return 1;
  return size_t((limit.rlim_cur - taken) / kDescriptorsPerThread);
}

bool ConvertInTurn(const std::vector<TBatchItem>& Items, int Workers, TConverter& Converter, TConsole& Console) {
  const auto after = Dependencies(Items);
  std::vector<TOutcome> outcomes(Items.size());
  std::mutex lock;
  std::condition_variable changed;
  size_t next = 0;
  std::counting_semaphore<> turns(Workers);
  const size_t count = std::min({Items.size(), size_t(2 * Workers), ThreadsTheDescriptorsAllow()});

  auto work = [&] {
    for (;;) {
      size_t i;
      {
        std::unique_lock<std::mutex> guard(lock);
        if (next == Items.size()) return;
        i = next++;
        changed.wait(guard, [&] {
          for (size_t j : after[i])
            if (!outcomes[j].Done) return false;
          return true;
        });
      }
      TOutcome& outcome = outcomes[i];
      {
        TTurn turn(turns);
        try {
          Converter.Convert(Items[i].Input, Items[i].Output, outcome.Log, [&turn] { turn.GiveBack(); });
        } catch (const EFileFailed& e) {
          outcome.Failure = e;
        } catch (const std::exception& e) {
          outcome.Failure.emplace(InputDisplayName(Items[i].Input), FailureMessage(e));
        }
      }
      {
        const std::lock_guard<std::mutex> guard(lock);
        outcome.Done = true;
      }
      changed.notify_all();
    }
  };

  std::vector<std::thread> threads;
  for (size_t t = 0; t < count; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      if (threads.empty()) throw;
      break;  // fewer threads only make the batch slower
    }
  }

  bool allDone = true;
  for (size_t i = 0; i < Items.size(); ++i) {
    Console.BeginFile(int(i + 1), int(Items.size()), InputDisplayName(Items[i].Input));
    {
      std::unique_lock<std::mutex> guard(lock);
      changed.wait(guard, [&] { return outcomes[i].Done; });
    }
    outcomes[i].Log.Replay(Console);
    if (outcomes[i].Failure) {
      Console.Error(outcomes[i].Failure->File(), outcomes[i].Failure->what());
      allDone = false;
    }
    Console.EndFile();
  }
  for (std::thread& t : threads) t.join();
  return allDone;
}

}  // namespace

bool ConvertBatch(const std::vector<TBatchItem>& Items, int Workers, TConverter& Converter, TConsole& Console) {
  if (Workers > 1 && Items.size() > 1) return ConvertInTurn(Items, Workers, Converter, Console);
  bool allDone = true;
  for (size_t i = 0; i < Items.size(); ++i) {
    Console.BeginFile(int(i + 1), int(Items.size()), InputDisplayName(Items[i].Input));
    try {
      Converter.Convert(Items[i].Input, Items[i].Output, Console);
    } catch (const EFileFailed& e) {
      Console.Error(e.File(), e.what());
      allDone = false;
    } catch (const std::exception& e) {
      Console.Error(InputDisplayName(Items[i].Input), FailureMessage(e));
      allDone = false;
    }
    Console.EndFile();
  }
  return allDone;
}

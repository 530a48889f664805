// Converting a list of files, one after the other or several at once, with
// what is said about each file printed in input order either way.
#pragma once

#include <string>
#include <vector>

class TConsole;
class TConverter;

struct TBatchItem {
  std::string Input;
  std::string Output;
};

// Converts every item and returns true when all succeeded. Each failure is
// one error line naming its file, and each file's notes and verbose lines
// come together, in the order of Items, whatever the number of Workers.
//
// With one worker the files are converted in the calling thread, the status
// line following each conversion's progress. With more, Workers files are
// converted at once (fewer when the descriptor limit, ulimit -n, has no room
// for so many: no file fails for lack of descriptors) and the status line
// counts files; a file's progress is not shown. Items with the same output run in input order, so the results
// are those of a sequential run. Bringing one output to disk overlaps with converting the
// next files: a worker gives up its turn at the processor for that wait.
bool ConvertBatch(const std::vector<TBatchItem>& Items, int Workers, TConverter& Converter, TConsole& Console);

/*
 * Builds the one-line status text from an optional [Index/Count] counter, the file name and, while
 * progress is shown, the message and a 20-cell bar. Only the name gives way when the line would
 * not fit.
 */
#include "cli/ProgressLine.h"

#include <algorithm>

namespace {

constexpr int kBarWidth = 20;

// "[#####...............]  25%". Built by appending: GCC 12 warns falsely
// (-Wrestrict) about literal + temporary string concatenations.
std::string Bar(int Percent) {
  const int pct = std::clamp(Percent, 0, 100);
  // Integer division truncates: 35% fills 7 of the 20 cells, and 4% fills none.
  const int filled = pct * kBarWidth / 100;
  const std::string number = std::to_string(pct);
  std::string bar;
  bar += '[';
  bar.append(size_t(filled), '#');
  bar.append(size_t(kBarWidth - filled), '.');
  bar += "] ";
  bar.append(3 - number.size(), ' ');
  bar += number;
  bar += '%';
  return bar;
}

}  // namespace

std::string StatusText(const TStatus& Status, int Columns) {
  std::string counter;
  if (Status.Count > 1) {
    counter += '[';
    counter += std::to_string(Status.Index);
    counter += '/';
    counter += std::to_string(Status.Count);
    counter += "] ";
  }
  std::string tail;
  if (Status.HasProgress) {
    tail += ": ";
    tail += Status.Message;
    tail += ' ';
    tail += Bar(Status.Percent);
  }
  const int room = std::max(Columns - 1, 0);
  std::string name = Status.Name;
  const int left = room - int(counter.size() + tail.size());
  if (int(name.size()) > left) {
    std::string shortened;
    // With room for more than the ellipsis, the name keeps its last left - 3 characters after
    // "...". Otherwise the name is dropped, and the resize below cuts the counter or bar if even
    // they overflow.
    if (left > 3) {
      shortened = "...";
      shortened += name.substr(name.size() - size_t(left - 3));
    }
    name = shortened;
  }
  std::string text = counter + name + tail;
  if (int(text.size()) > room) text.resize(size_t(room));
  return text;
}

// What the converter says about one file while it converts it: notes,
// verbose lines and progress notices. In a sequential run they go straight
// to the console; a file converted beside others keeps them in a log that is
// printed when the file's turn comes, so the lines stay in input order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "palettra/toolkit/core/Graphic.h"

class TFileMessages {
 public:
  virtual ~TFileMessages() = default;
  virtual void Note(const std::string& File, const std::string& Message) = 0;
  virtual void Detail(const std::string& Line) = 0;
  virtual void Progress(TProgressStage Stage, int PercentDone, const std::string& Message) = 0;
};

// Keeps notes and details in the order they came; progress notices are
// dropped (a file that is not on the status line has no bar to move).
class TFileLog : public TFileMessages {
 public:
  void Note(const std::string& File, const std::string& Message) override { FLines.push_back({File, Message, true}); }
  void Detail(const std::string& Line) override { FLines.push_back({std::string(), Line, false}); }
  void Progress(TProgressStage, int, const std::string&) override {}

  // Says everything kept, in order, to Messages.
  void Replay(TFileMessages& Messages) const {
    for (const TLine& line : FLines) {
      if (line.IsNote) Messages.Note(line.File, line.Text);
      else Messages.Detail(line.Text);
    }
  }

 private:
  struct TLine {
    std::string File;
    std::string Text;
    bool IsNote;
  };
  std::vector<TLine> FLines;
};

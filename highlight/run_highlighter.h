// A run's files highlighted ahead of the composer: each file on one of a few threads of its own
// (the machine's other cores, at most four), its text in order, waiting for the reader once it is
// a few blocks ahead, so that the memory stays bounded whatever the files' sizes. The reader takes
// the files in the run's order.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "highlight/highlighter.h"

namespace vellip {

class RunHighlighter {
 public:
  // Starts on `files` (the name `standardInput` among them is read where it stands, not ahead):
  // in the style, in the language setting's language ("" for each file's own, "none"). The module
  // is loaded only once a file may be highlighted; when it cannot be, `tell` is told why, once,
  // and the files print plain.
  RunHighlighter(HighlightStyle style, std::string language, const std::vector<std::string>& files,
                 const std::string& standardInput, std::function<void(const std::string&)> tell);
  ~RunHighlighter();
  RunHighlighter(const RunHighlighter&) = delete;
  RunHighlighter& operator=(const RunHighlighter&) = delete;

  // The text of the next file of that name to read in place of `in`, the file the reader opened,
  // or null when the file is not highlighted and `in` is read as it is. Standard input (`ahead`
  // false) is highlighted here, as it is read.
  std::unique_ptr<TextSource> open(const std::string& path, std::FILE* in, bool ahead);

 private:
  struct Work;
  class Ahead;
  void highlightFiles();
  const HighlightModule* module();
  const Languages* languagesHere();
  std::shared_ptr<Work> take(const std::string& path);

  HighlightStyle style_;
  std::string language_;
  std::function<void(const std::string&)> tell_;
  bool loaded_ = false;  // the module has been asked for
  const HighlightModule* module_ = nullptr;
  std::unique_ptr<Languages> here_;  // for standard input, opened when it comes

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Work>> waiting_, started_;  // files in order: not yet started, started
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vellip

// The files of a run highlighted on threads ahead of the reader.
#include "highlight/run_highlighter.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

namespace vellip {
namespace {

constexpr std::size_t ChunkSize = std::size_t{1} << 16;
constexpr std::size_t MostChunksAhead = 4;  // of each file: 256 KiB
constexpr unsigned MostThreads = 4;

}  // namespace

// One file of the run: whether its thread has found it highlighted, and its text in chunks.
struct RunHighlighter::Work {
  std::string path;
  bool decided = false, highlighted = false, done = false;
  bool abandoned = false;                                   // the reader reads it no more, or never will
  std::deque<std::pair<std::string, std::int64_t>> chunks;  // each with the looks read up to its end
};

// A file's text as its thread hands it on.
class RunHighlighter::Ahead : public TextSource {
 public:
  Ahead(std::shared_ptr<Work> work, RunHighlighter& run) : work_(std::move(work)), run_(run) {}
  ~Ahead() override {
    std::lock_guard lock(run_.mutex_);
    work_->abandoned = true;
    run_.changed_.notify_all();
  }
  std::int64_t looksRead() const override { return looksRead_; }
  std::size_t read(char* into, std::size_t room) override {
    if (taken_ == chunk_.size()) {
      std::unique_lock lock(run_.mutex_);
      run_.changed_.wait(lock, [this] { return !work_->chunks.empty() || work_->done; });
      if (work_->chunks.empty()) return 0;
      std::tie(chunk_, looksRead_) = std::move(work_->chunks.front());
      work_->chunks.pop_front();
      taken_ = 0;
      run_.changed_.notify_all();
    }
    const std::size_t count = std::min(room, chunk_.size() - taken_);
    std::memcpy(into, chunk_.data() + taken_, count);
    taken_ += count;
    return count;
  }

 private:
  std::shared_ptr<Work> work_;
  RunHighlighter& run_;
  std::string chunk_;
  std::size_t taken_ = 0;
  std::int64_t looksRead_ = 0;
};

RunHighlighter::RunHighlighter(HighlightStyle style, std::string language,
                               const std::vector<std::string>& files, const std::string& standardInput,
                               std::function<void(const std::string&)> tell)
    : style_(style), language_(std::move(language)), tell_(std::move(tell)) {
  std::size_t ahead = 0;
  for (const std::string& path : files) {
    if (path == standardInput) continue;
    auto work = std::make_shared<Work>();
    work->path = path;
    // One that cannot be highlighted is known at once, and read as it is.
    work->decided = work->done = !mayHighlightFile(language_, path);
    ahead += work->decided ? 0 : 1;
    waiting_.push_back(std::move(work));
  }
  if (ahead == 0 || module() == nullptr) return;
  const unsigned cores = std::max(std::thread::hardware_concurrency(), 2u) - 1;
  const std::size_t count = std::min<std::size_t>({cores, MostThreads, ahead});
  for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { highlightFiles(); });
}

const HighlightModule* RunHighlighter::module() {
  if (loaded_) return module_;
  loaded_ = true;
  std::string problem;
  module_ = highlightModule(problem);
  if (module_ == nullptr && tell_) tell_(highlightUnavailable(problem));
  return module_;
}

const Languages* RunHighlighter::languagesHere() {
  if (!here_ && module() != nullptr) here_ = std::make_unique<Languages>(*module_);
  return here_.get();
}

RunHighlighter::~RunHighlighter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  for (std::thread& thread : threads_) thread.join();
}

// A thread's loop: the next file not started yet, until there are none.
void RunHighlighter::highlightFiles() {
  const Languages languages(*module_);
  for (;;) {
    std::shared_ptr<Work> work;
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || waiting_.empty()) return;
      work = waiting_.front();
      waiting_.pop_front();
      started_.push_back(work);
    }
    if (work->decided) continue;
    std::FILE* in = std::fopen(work->path.c_str(), "rb");
    std::unique_ptr<HighlightedText> text;
    if (in != nullptr)
      text = std::make_unique<HighlightedText>(
          in, [&languages] { return &languages; }, language_, work->path, style_);
    {
      std::lock_guard lock(mutex_);
      work->decided = true;
      work->highlighted = text && text->highlighted();
      work->done = !work->highlighted;
      changed_.notify_all();
    }
    while (work->highlighted) {
      std::string chunk(ChunkSize, '\0');
      std::size_t filled = 0;
      for (std::size_t got = 1; filled < ChunkSize && got > 0; filled += got)
        got = text->read(chunk.data() + filled, ChunkSize - filled);
      chunk.resize(filled);
      std::unique_lock lock(mutex_);
      changed_.wait(lock,
                    [&] { return work->chunks.size() < MostChunksAhead || work->abandoned || stopping_; });
      if (work->abandoned || stopping_ || filled == 0) {
        work->done = true;
        changed_.notify_all();
        break;
      }
      work->chunks.emplace_back(std::move(chunk), text->looksRead());
      changed_.notify_all();
    }
    text.reset();
    if (in != nullptr) std::fclose(in);
  }
}

// The file of that name that comes next in the run's order; those before it that the reader
// passed over are given up.
std::shared_ptr<RunHighlighter::Work> RunHighlighter::take(const std::string& path) {
  std::unique_lock lock(mutex_);
  for (auto* queue : {&started_, &waiting_}) {
    while (!queue->empty()) {
      std::shared_ptr<Work> work = queue->front();
      queue->pop_front();
      if (work->path == path) {
        if (queue == &waiting_) return nullptr;  // not started: read here
        changed_.wait(lock, [&] { return work->decided; });
        return work;
      }
      work->abandoned = true;
    }
  }
  changed_.notify_all();
  return nullptr;
}

std::unique_ptr<TextSource> RunHighlighter::open(const std::string& path, std::FILE* in, bool ahead) {
  if (loaded_ && module_ == nullptr) return nullptr;
  if (ahead) {
    if (std::shared_ptr<Work> work = take(path)) {
      if (!work->highlighted) return nullptr;
      return std::make_unique<Ahead>(std::move(work), *this);
    }
    if (!mayHighlightFile(language_, path)) return nullptr;
  }
  return std::make_unique<HighlightedText>(
      in, [this] { return languagesHere(); }, language_, ahead ? path : "", style_);
}

}  // namespace vellip

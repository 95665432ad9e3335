// The highlighting module's loader, the looks of the kinds, and a file's text with its looks.
#include "highlight/highlighter.h"

#include <dlfcn.h>
#include <fnmatch.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace vellip {
namespace {

// Where cmake --install puts the module, for the print server's filter (the program, in bin/,
// finds it in ../lib/vellip/ under whatever prefix it was installed to).
constexpr const char* InstalledModules = VELLIP_MODULE_DIR "/";
// The size of the raw buffer: what the constructor searches for the file's own looks, and the
// longest piece of a line that goes to the module at once.
constexpr std::size_t BlockSize = std::size_t{1} << 16;
constexpr std::int8_t DarkGrey = 8;  // drawn at 40 % of white on paper
constexpr const char* PlainLook = "\x1B[0m";

struct LoadedModule {
  const HighlightModule* module = nullptr;
  std::string problem;
};

// The first path where a file exists decides: when that one fails to load or has another version,
// the later paths are not tried. The problem counts only when module is null, as it starts out
// filled in.
LoadedModule loadModule() {
  const std::string here = executableDirectory();
  LoadedModule loaded{.problem = std::string(HighlightModuleFile) + " is not installed"};
  for (const std::string& path : {here + HighlightModuleFile, here + "../lib/vellip/" + HighlightModuleFile,
                                  std::string(InstalledModules) + HighlightModuleFile}) {
    if (access(path.c_str(), F_OK) != 0) continue;
    // RTLD_NOW makes an unresolved function fail here, where dlerror can tell of it, and not at a
    // later call. After success the handle stays open, since the table and its functions lie in
    // the library.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      loaded.problem = dlerror();
      break;
    }
    auto* entry = reinterpret_cast<const HighlightModule* (*)()>(dlsym(handle, "vellip_highlight_module"));
    const HighlightModule* module = entry != nullptr ? entry() : nullptr;
    // The version is compared before any function pointer is used, because another version may lay
    // out the record differently.
    if (module == nullptr || module->version != HighlightModuleVersion) {
      loaded.problem = path + " is of another version";
      dlclose(handle);
      break;
    }
    loaded.module = module;
    break;
  }
  return loaded;
}

// The interpreters a first line may name, by the start of their name (python3.11 is python's).
constexpr std::pair<const char*, const char*> Interpreters[] = {
    {"bash", "Bash"},     {"sh", "Bash"},       {"dash", "Bash"}, {"ksh", "Bash"},        {"zsh", "Zsh"},
    {"python", "Python"}, {"perl", "Perl"},     {"ruby", "Ruby"}, {"node", "JavaScript"}, {"lua", "Lua"},
    {"tclsh", "Tcl/Tk"},  {"wish", "Tcl/Tk"},   {"awk", "AWK"},   {"gawk", "AWK"},        {"php", "PHP/PHP"},
    {"fish", "Fish"},     {"make", "Makefile"},
};

// The program a first line such as #!/usr/bin/env python3 runs; empty when it names none.
std::string_view interpreterOf(std::string_view line) {
  if (!line.starts_with("#!")) return {};
  // Takes the next word off the line and returns what follows its last slash. Without a slash
  // rfind gives npos, and npos + 1 wraps to 0, so the whole word stays. At the end of the line the
  // word is empty.
  auto word = [&line]() {
    const std::size_t from = line.find_first_not_of(" \t");
    line.remove_prefix(std::min(from, line.size()));
    const std::size_t length = std::min(line.find_first_of(" \t\r"), line.size());
    std::string_view taken = line.substr(0, length);
    line.remove_prefix(length);
    return taken.substr(std::min(taken.rfind('/') + 1, taken.size()));
  };
  line.remove_prefix(2);
  // For #!/usr/bin/env -S perl -w the words are env, -S and perl: the first two are passed over
  // and perl is returned. An empty word ends the loop, so a line with env alone names no program.
  std::string_view program = word();
  while (program == "env" || (program.starts_with("-") && !program.empty())) program = word();
  return program;
}

// Trailing digits and dots go first, then the rest has to equal a table entry: python3.11 becomes
// python and matches, while python3-dbg stays whole and finds nothing.
std::string interpreterLanguage(std::string_view program) {
  while (!program.empty() &&
         (std::isdigit(static_cast<unsigned char>(program.back())) || program.back() == '.'))
    program.remove_suffix(1);
  for (const auto& [name, language] : Interpreters) {
    if (program == name) return language;
  }
  return {};
}

// The file names the languages are chosen for, as the module's library has them: most are a
// suffix (*.cc), looked up at once; the rest are matched in turn.
class NamePatterns {
 public:
  // A pattern with a star, a dot and no further wildcard is kept from its dot on, *.cc as .cc; one
  // such as *.[ch] goes to fnmatch. The set holds views, which is sound because the patterns are
  // string literals.
  NamePatterns() {
    for (std::string_view pattern : Patterns) {
      const bool suffix =
          pattern.starts_with("*.") && pattern.find_first_of("*?[", 1) == std::string_view::npos;
      if (suffix) {
        suffixes_.insert(pattern.substr(1));
      } else {
        others_.emplace_back(pattern);
      }
    }
  }
  bool match(std::string_view name) const {
    // Each dot is tried, since a suffix may hold several: x.tar.cmake.in is looked up as
    // .tar.cmake.in, .cmake.in and .in.
    for (std::size_t dot = name.find('.'); dot != std::string_view::npos; dot = name.find('.', dot + 1)) {
      if (suffixes_.contains(name.substr(dot))) return true;
    }
    const std::string whole(name);
    return std::any_of(others_.begin(), others_.end(), [&](const std::string& pattern) {
      return fnmatch(pattern.c_str(), whole.c_str(), 0) == 0;
    });
  }

 private:
  static constexpr const char* Patterns[] = {
#include "language_patterns.inc"
  };
  std::unordered_set<std::string_view> suffixes_;
  std::vector<std::string> others_;
};

bool nameMayHighlight(std::string_view name) {
  // Built at the first call and only read after that, so the patterns are sorted out once for the
  // whole run.
  static const NamePatterns patterns;
  return !name.empty() && patterns.match(name);
}

}  // namespace

const HighlightModule* highlightModule(std::string& problem) {
  // The static makes the search run once, even with several threads calling; a failure is kept too
  // and not tried again.
  static const LoadedModule loaded = loadModule();
  problem = loaded.problem;
  return loaded.module;
}

std::string highlightUnavailable(const std::string& problem) {
  return "Can't highlight the files (" + problem + "); they print plain.";
}

TextLook monoLook(HighlightKind kind) {
  switch (kind) {
    case HighlightKind::Keyword:
    case HighlightKind::ControlFlow:
    case HighlightKind::DataType:
    case HighlightKind::Preprocessor:
    case HighlightKind::Attribute:
      return {.bold = true};
    case HighlightKind::Comment:
    case HighlightKind::Documentation:
    case HighlightKind::Annotation:
    case HighlightKind::CommentVar:
      return {.italic = true, .colour = DarkGrey};
    default:
      return {};
  }
}

TextLook colourLook(const HighlightSpan& span) {
  TextLook look{.bold = span.bold, .italic = span.italic};
  // The theme's plain text keeps the default colour, with whatever bold or italic the span has.
  if (span.rgb < 0) return look;
  const double red = (span.rgb >> 16 & 0xFF) / 255.0, green = (span.rgb >> 8 & 0xFF) / 255.0,
               blue = (span.rgb & 0xFF) / 255.0;
  // Black is the first candidate, at the squared distance of the colour from zero: 0xFF0000 starts
  // at 1.0. A terminal colour has to be strictly nearer to replace it, so a tie stays with black
  // or with the lower number.
  double nearest = red * red + green * green + blue * blue;  // from black, the printer's own
  for (int colour = 1; colour < 16; ++colour) {
    const LookRgb paper = lookOnPaper(colour);
    const double distance = (paper.red - red) * (paper.red - red) +
                            (paper.green - green) * (paper.green - green) +
                            (paper.blue - blue) * (paper.blue - blue);
    if (distance < nearest) {
      nearest = distance;
      look.colour = static_cast<std::int8_t>(colour);
    }
  }
  return look;
}

std::string languageOfType(const std::string& mimeType) {
  std::string problem;
  const HighlightModule* module = highlightModule(problem);
  if (module == nullptr) return {};
  // The set of languages is opened for this one lookup and closed as the statement ends.
  return Languages(*module).find(LanguageKey::MimeType, mimeType);
}

bool mayHighlight(const std::string& setting, const std::string& path, std::string_view firstBytes) {
  if (strcasecmp(setting.c_str(), "none") == 0) return false;
  // True means only that it may: a setting that names no known language passes here, and
  // chooseLanguage finds nothing for it later. A path without a slash is taken whole, as npos + 1
  // is 0.
  return !setting.empty() || firstBytes.starts_with("#!") ||
         nameMayHighlight(path.substr(path.rfind('/') + 1));
}

bool mayHighlightFile(const std::string& setting, const std::string& path) {
  // Without first bytes only the setting and the name can answer yes, which spares opening the
  // file.
  if (mayHighlight(setting, path, {})) return true;
  // The call above also gives false for none, and then the file's bytes can't change the answer.
  if (strcasecmp(setting.c_str(), "none") == 0) return false;
  char first[2] = {};
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  const std::size_t got = std::fread(first, 1, sizeof first, in);
  std::fclose(in);
  // The view has the length really read, so an empty file or one of a single byte doesn't pass for
  // #!.
  return mayHighlight(setting, path, {first, got});
}

std::string Languages::find(LanguageKey key, const std::string& text) const {
  // The module refuses a name that needs more than these 128 bytes with its NUL, which then reads
  // as not found.
  char name[128];
  return module_.findLanguage(opened_, key, text.c_str(), name, sizeof name) ? name : "";
}

std::string chooseLanguage(const Languages& languages, const std::string& setting, const std::string& path,
                           std::string_view firstLine) {
  if (strcasecmp(setting.c_str(), "none") == 0) return {};
  // The setting alone decides: a name the module doesn't know gives no language, and neither the
  // file name nor the first line is asked.
  if (!setting.empty()) return languages.find(LanguageKey::Name, setting);
  if (!path.empty()) {
    std::string found = languages.find(LanguageKey::FileName, path.substr(path.rfind('/') + 1));
    if (!found.empty()) return found;
  }
  const std::string language = interpreterLanguage(interpreterOf(firstLine));
  return language.empty() ? language : languages.find(LanguageKey::Name, language);
}

HighlightedText::HighlightedText(std::FILE* in, const std::function<const Languages*()>& languages,
                                 const std::string& setting, const std::string& path, HighlightStyle style)
    : in_(in), style_(style), buffer_(new char[BlockSize]) {
  // Nothing is taken out of the buffer here, so read still hands out these bytes from the first
  // one on.
  fill();
  const std::string_view first(buffer_.get(), size_);
  if (first.find("\x1B[") != std::string_view::npos || !mayHighlight(setting, path, first)) return;
  // Asked for only after the checks that need no module, since this call may be what loads it.
  // Each return before startFile leaves file_ null, and read then passes the file through as it
  // is.
  const Languages* known = languages();
  if (known == nullptr) return;
  const std::string language = chooseLanguage(*known, setting, path, first.substr(0, first.find('\n')));
  module_ = &known->module();
  if (!language.empty()) file_ = module_->startFile(known->opened(), language.c_str());
}

HighlightedText::~HighlightedText() {
  // read sets file_ to null when it gives up highlighting, so the module's highlighter is ended
  // once.
  if (file_ != nullptr) module_->endFile(file_);
}

// Reads on after the bytes from start_ to size_; false at the end of the file.
bool HighlightedText::fill() {
  if (ended_) return false;
  // The unread tail moves to the front to make room: with 65000 of 65536 bytes used, 536 move and
  // up to 65000 are read after them. Views into the buffer, such as nextLine's, don't outlast
  // this.
  std::memmove(buffer_.get(), buffer_.get() + start_, size_ - start_);
  size_ -= start_;
  start_ = 0;
  const std::size_t got = std::fread(buffer_.get() + size_, 1, BlockSize - size_, in_);
  size_ += got;
  // Only a read of nothing marks the end. A full buffer with start_ at 0 would ask for 0 bytes and
  // look the same, so callers have to take bytes out first, as nextLine does with its piece.
  ended_ = got == 0;
  return got > 0;
}

// The next line with its line feed; a line longer than the buffer goes in pieces as long.
bool HighlightedText::nextLine(std::string_view& line) {
  for (;;) {
    const char* from = buffer_.get() + start_;
    const auto* end = static_cast<const char*>(std::memchr(from, '\n', size_ - start_));
    // A line goes out when its line feed is found, when it fills the whole buffer, or when the
    // file has ended and bytes are left. For a file of a, a line feed and b, the last case hands
    // out the b.
    if (end != nullptr || (start_ == 0 && size_ == BlockSize) || (ended_ && size_ > start_)) {
      const std::size_t length = end != nullptr ? static_cast<std::size_t>(end + 1 - from) : size_ - start_;
      line = {from, length};
      start_ += length;
      return true;
    }
    // At the end fill gives false but may leave a last line without a line feed; the loop then
    // goes round once more to take it.
    if (!fill() && size_ == start_) return false;
  }
}

void HighlightedText::putLook(const TextLook& look) {
  // look_ is the look in force in the text written so far, so neighbouring tokens of one look
  // share a single sequence.
  if (look == look_) return;
  const std::string sequence = look == TextLook{} ? std::string(PlainLook) : lookSequence(look);
  out_ += sequence;
  // Each sequence added is counted, as looksRead has to tell exactly how many bytes the file
  // itself doesn't hold.
  looksRead_ += static_cast<std::int64_t>(sequence.size());
  look_ = look;
}

void HighlightedText::highlightLine(std::string_view line) {
  // The line feed is kept from the module and written after the look is reset, so no look runs on
  // into the next line.
  std::string_view text = line.substr(0, line.size() - (line.ends_with('\n') ? 1 : 0));
  line_ = text;
  std::size_t done = 0;
  // The module takes a plain function pointer, so the lambda below can't capture; it gets the
  // object and the position through this. Binding done by reference lets the code after the call
  // see how far the spans went.
  struct Context {
    HighlightedText& self;
    std::size_t& done;
  } context{*this, done};
  module_->highlightLine(
      file_, text.data(), text.size(),
      [](void* opaque, const HighlightSpan& span) {
        auto& [self, at] = *static_cast<Context*>(opaque);
        // A span that starts before the bytes already written or runs past the line is passed
        // over. Its unwritten bytes go out plain with the next gap or the tail, so no byte is lost
        // or doubled.
        if (span.offset < at || span.offset + span.length > self.line_.size()) return;
        const TextLook look = self.style_ == HighlightStyle::Colour ? colourLook(span) : monoLook(span.kind);
        // Bytes no span covers go out plain: after a token of bytes 0 to 3 and with the next at 8,
        // bytes 3 to 7 are written here.
        if (span.offset > at) {
          self.putLook({});
          self.out_.append(self.line_.substr(at, span.offset - at));
        }
        self.putLook(look);
        self.out_.append(self.line_.substr(span.offset, span.length));
        at = span.offset + span.length;
      },
      &context);
  // Covers a line that ends in a token; the tail, with the line feed if there is one, then follows
  // plain.
  putLook({});
  out_.append(line.substr(done));
}

std::size_t HighlightedText::read(char* into, std::size_t room) {
  // Goes on until there is something to hand out, because 0 tells the caller that the file has
  // ended.
  while (taken_ == out_.size()) {
    out_.clear();
    taken_ = 0;
    if (file_ == nullptr) {  // as it is: what the buffer holds, then the rest of the file
      if (start_ == size_ && !fill()) return 0;
      out_.assign(buffer_.get() + start_, size_ - start_);
      start_ = size_;
      continue;
    }
    std::string_view line;
    if (!nextLine(line)) return 0;
    // Checked before the line reaches the module, so the line goes out untouched. The line before
    // it ended with its look reset, and with file_ null the bytes that follow take the branch
    // above.
    if (line.find_first_of("\x1B\x1A") != std::string_view::npos) {
      module_->endFile(file_);
      file_ = nullptr;
      out_.assign(line);
      continue;
    }
    highlightLine(line);
  }
  // A line may be longer than the caller's room; taken_ keeps the place, and the next call goes on
  // from there before another line is read.
  const std::size_t count = std::min(room, out_.size() - taken_);
  std::memcpy(into, out_.data() + taken_, count);
  taken_ += count;
  return count;
}

}  // namespace vellip

// The highlighting module's interface: what vellip-highlight.so (highlight_module.cc, built on
// KDE's KSyntaxHighlighting) offers the program, which loads it only for a run that highlights
// (highlight/highlighter.h), so that a plain run never loads Qt. Every text is UTF-8; offsets and
// lengths are bytes of the line given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vellip {

// Changed whenever the record below changes; a module of another version is not used.
inline constexpr int HighlightModuleVersion = 1;

// The kinds of text a language's rules tell apart, in the library's order of its text styles.
enum class HighlightKind : std::uint8_t {
  Normal,
  Keyword,
  Function,
  Variable,
  ControlFlow,
  Operator,
  BuiltIn,
  Extension,
  Preprocessor,
  Attribute,
  Char,
  SpecialChar,
  String,
  VerbatimString,
  SpecialString,
  Import,
  DataType,
  DecVal,
  BaseN,
  Float,
  Constant,
  Comment,
  Documentation,
  Annotation,
  CommentVar,
  RegionMarker,
  Information,
  Warning,
  Alert,
  Error,
  Others,
};

// One run of a line's bytes in one kind, with the look the theme for white paper gives it.
struct HighlightSpan {
  std::uint32_t offset, length;
  HighlightKind kind;
  bool bold, italic;
  std::int32_t rgb;  // 0xRRGGBB, or -1 for the theme's plain text
};

// How a language is looked for.
enum class LanguageKey : std::uint8_t {
  Name,      // a definition's name in any case
  FileName,  // a file's name by the definitions' patterns (*.cc, Makefile, CMakeLists.txt)
  MimeType,  // a MIME type such as text/x-csrc
};

using SpanTaker = void (*)(void* context, const HighlightSpan& span);
using LanguageTaker = void (*)(void* context, const char* name, const char* patterns);

struct HighlightModule {
  int version;
  // The languages: one set for each thread that highlights, closed on that thread.
  void* (*openLanguages)();
  void (*closeLanguages)(void* languages);
  // The name of the language the key finds, copied into `name` (NUL-terminated, at most `room`
  // bytes with it); false when none does.
  bool (*findLanguage)(void* languages, LanguageKey key, const char* text, char* name, std::size_t room);
  // Every language that is not hidden, by name, with its file patterns separated by blanks.
  void (*listLanguages)(void* languages, LanguageTaker take, void* context);
  // A file highlighted line after line in a language found by findLanguage, each line's state
  // carried to the next.
  void* (*startFile)(void* languages, const char* language);
  void (*highlightLine)(void* file, const char* bytes, std::size_t count, SpanTaker take, void* context);
  void (*endFile)(void* file);
};

}  // namespace vellip

// The module's one entry point.
extern "C" const vellip::HighlightModule* vellip_highlight_module();
// Its name, beside the program in the build tree and in lib/vellip/ under the prefix installed.
inline constexpr const char* HighlightModuleFile = "vellip-highlight.so";

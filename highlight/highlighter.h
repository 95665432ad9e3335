// Source listings highlighted for paper: the module that knows the languages (loaded with dlopen
// the first time a run highlights, so that a plain run never loads it), the looks each kind of
// token takes, and a file's text handed out with terminal looks (ESC [ ... m) around its tokens,
// which the file reader reads as it reads a file's own.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "highlight/highlight_module.h"
#include "highlight/highlight_style.h"
#include "text/terminal_looks.h"

namespace vellip {

// The module, loaded at the first call from beside the program (the build tree), from
// ../lib/vellip/ beside it, or from lib/vellip/ under the prefix it was built for, and kept for the life of
// the program; null, with the reason in `problem`, when it or the library it needs cannot be loaded.
const HighlightModule* highlightModule(std::string& problem);

// What a highlighting run says, once, when the module cannot be loaded: the files print plain.
std::string highlightUnavailable(const std::string& problem);

// The looks of the kinds in black and white: keywords, control flow and types bold; comments
// italic in dark grey; preprocessor lines and attributes bold; the rest plain.
TextLook monoLook(HighlightKind kind);
// A token's look in the theme's colours, each shown by the nearest of the terminal colours on
// paper; black stays the printer's own.
TextLook colourLook(const HighlightSpan& span);

// One thread's set of the module's languages.
class Languages {
 public:
  explicit Languages(const HighlightModule& module) : module_(module), opened_(module.openLanguages()) {}
  ~Languages() { module_.closeLanguages(opened_); }
  Languages(const Languages&) = delete;
  Languages& operator=(const Languages&) = delete;

  // The name of the language the key finds; empty when none does.
  std::string find(LanguageKey key, const std::string& text) const;
  const HighlightModule& module() const { return module_; }
  void* opened() const { return opened_; }

 private:
  const HighlightModule& module_;
  void* opened_;
};

// The language a file is highlighted in, empty for none: the setting's (a name in any case; "none"
// for none) when it is given, else the one of the file's name (empty for standard input), else the
// one its first line names after #! (#!/bin/sh, #!/usr/bin/env python3).
std::string chooseLanguage(const Languages& languages, const std::string& setting, const std::string& path,
                           std::string_view firstLine);

// The name of the language of files of a MIME type (text/x-csrc, text/x-python), the module loaded
// for it; empty when none is known or the module cannot be loaded.
std::string languageOfType(const std::string& mimeType);

// Whether a file may be highlighted, told without the module: a language is set for the run (not
// "none"), its name matches a language's patterns, or its first bytes are #!.
bool mayHighlight(const std::string& setting, const std::string& path, std::string_view firstBytes);
// The same for a file not yet open, its first bytes read only when its name says nothing.
bool mayHighlightFile(const std::string& setting, const std::string& path);

// Reads a file's text in pieces, as fread would.
class TextSource {
 public:
  virtual ~TextSource() = default;
  // Up to `room` bytes into `into`; 0 at the end.
  virtual std::size_t read(char* into, std::size_t room) = 0;
  // The bytes of looks in the lines read so far, which the file does not hold: where a byte of a
  // line without looks (such as one with a Ctrl-Z) stands in the file is where it stands in what
  // was read, less these.
  virtual std::int64_t looksRead() const = 0;
};

// A file's text with terminal looks around its tokens, read from `in` (left open). A file whose
// first 64 KiB hold a terminal sequence (ESC [) keeps its own looks and is not highlighted, nor is
// one without a language; from a line that holds an ESC or a Ctrl-Z on, the rest goes as it is.
// The languages are asked for only when the file may be highlighted; null, it is not.
class HighlightedText : public TextSource {
 public:
  HighlightedText(std::FILE* in, const std::function<const Languages*()>& languages,
                  const std::string& setting, const std::string& path, HighlightStyle style);
  ~HighlightedText() override;
  // Whether any of it is highlighted: known from the start.
  bool highlighted() const { return file_ != nullptr; }
  std::size_t read(char* into, std::size_t room) override;
  std::int64_t looksRead() const override { return looksRead_; }

 private:
  bool fill();
  bool nextLine(std::string_view& line);
  void highlightLine(std::string_view line);
  void putLook(const TextLook& look);

  std::FILE* in_;
  const HighlightModule* module_ = nullptr;
  HighlightStyle style_;
  void* file_ = nullptr;  // the module's highlighter, while lines are highlighted
  std::unique_ptr<char[]> buffer_;
  std::size_t start_ = 0, size_ = 0;
  bool ended_ = false;
  std::string out_;
  std::size_t taken_ = 0;
  std::int64_t looksRead_ = 0;
  TextLook look_;
  std::string_view line_;  // the line being highlighted
};

}  // namespace vellip

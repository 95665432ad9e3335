// The highlighting module: KSyntaxHighlighting's definitions and its "Printing" theme behind the
// interface of highlight/highlight_module.h. Built as a shared object of its own; only this file
// links Qt and KF5.
#include "highlight/highlight_module.h"

#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/State>
#include <KSyntaxHighlighting/Theme>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vellip {
namespace {

namespace ksh = KSyntaxHighlighting;

// Turns lines of source bytes into spans with a kind and a look, behind a table of plain functions
// that pass opaque pointers. The set of languages that openLanguages makes serves the lookups and
// startFile, which builds a highlighter for one file. That highlighter decodes each line to UTF-16
// and runs the library's rules on it; the library reports tokens through applyFormat, which turns
// their positions back into bytes and calls the caller's function. Lines have to come in file
// order, since each starts from the state the last one left.
static_assert(static_cast<int>(HighlightKind::Comment) == ksh::Theme::Comment);
// applyFormat casts the library's text style straight to HighlightKind, so the two enums have to
// number alike; an entry added before either of these two stops the build.
static_assert(static_cast<int>(HighlightKind::Others) == ksh::Theme::Others);

struct Languages {
  ksh::Repository repository;
  // Members are initialised in the order declared, so the repository has to stay above the theme
  // taken from it.
  ksh::Theme paper = repository.theme(QStringLiteral("Printing"));
};

// A name that doesn't fit with its NUL is refused, not cut: a room of 4 takes the 3 bytes of C++
// but no name of 4.
bool copyName(const ksh::Definition& definition, char* name, std::size_t room) {
  if (!definition.isValid()) return false;
  const QByteArray text = definition.name().toUtf8();
  if (static_cast<std::size_t>(text.size()) >= room) return false;
  // The one byte more is the NUL that QByteArray keeps after its data.
  std::memcpy(name, text.constData(), static_cast<std::size_t>(text.size()) + 1);
  return true;
}

ksh::Definition definitionNamed(const ksh::Repository& repository, const QString& name) {
  for (const ksh::Definition& definition : repository.definitions()) {
    if (definition.name().compare(name, Qt::CaseInsensitive) == 0) return definition;
  }
  // An invalid definition, which copyName answers with false.
  return {};
}

// A line's bytes as UTF-16, each valid UTF-8 sequence as its character and any other byte as the
// Latin-1 character of its value, with the byte each unit starts at.
class DecodedLine {
 public:
  void decode(const char* bytes, std::size_t count) {
    text_.resize(0);
    starts_.clear();
    std::size_t at = 0;
    while (at < count) {
      const auto lead = static_cast<unsigned char>(bytes[at]);
      // Bytes 0x80 to 0xC1 start no character, being continuation bytes or overlong forms; length
      // 0 sends them to the Latin-1 case below.
      std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
      char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
      for (std::size_t i = 1; i < length; ++i) {
        // Past the end of the line this is 0, which is no continuation byte, so a sequence cut
        // short falls back as well.
        const auto next = at + i < count ? static_cast<unsigned char>(bytes[at + i]) : 0;
        if ((next & 0xC0) != 0x80) {
          length = 0;
          break;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        c = c << 6 | (next & 0x3F);
      }
      if (length == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        // Only the lead byte is used up, and decoding goes on at the next: E9 74 gives U+00E9 and
        // then t.
        length = 1;
        c = lead;
      }
      if (c >= 0x10000) {
        text_.append(QChar::highSurrogate(c));
        text_.append(QChar::lowSurrogate(c));
        // A character of two UTF-16 units needs two entries, both at its first byte, or the later
        // units would map to wrong bytes.
        starts_.push_back(static_cast<std::uint32_t>(at));
      } else {
        text_.append(QChar(static_cast<char16_t>(c)));
      }
      starts_.push_back(static_cast<std::uint32_t>(at));
      at += length;
    }
    // The end of a span that closes the line maps to this entry; it also gives byteAt something to
    // clamp to on an empty line.
    starts_.push_back(static_cast<std::uint32_t>(count));
  }
  const QString& text() const { return text_; }
  std::uint32_t byteAt(int unit) const {
    return starts_[static_cast<std::size_t>(std::clamp<int>(unit, 0, static_cast<int>(starts_.size()) - 1))];
  }

 private:
  QString text_;
  std::vector<std::uint32_t> starts_;
};

class FileHighlighter : public ksh::AbstractHighlighter {
 public:
  FileHighlighter(const Languages& languages, const QString& language) {
    setDefinition(definitionNamed(languages.repository, language));
    setTheme(languages.paper);
  }

  void highlight(const char* bytes, std::size_t count, SpanTaker take, void* context) {
    line_.decode(bytes, count);
    take_ = take;
    context_ = context;
    // Calls applyFormat before it returns, so the line, the taker and its context have to be set
    // first.
    state_ = highlightLine(line_.text(), state_);
  }

 protected:
  void applyFormat(int offset, int length, const ksh::Format& format) override {
    if (length <= 0) return;
    // Both ends are mapped, as units and bytes differ: in a UTF-8 line é=1, unit 1 with length 1
    // becomes bytes 2 to 3.
    const std::uint32_t from = line_.byteAt(offset), to = line_.byteAt(offset + length);
    const ksh::Theme& paper = theme();
    // The mask below drops the alpha byte, so a colour is never negative and -1 stays free to mean
    // none.
    const bool coloured = format.hasTextColor(paper) && !format.isDefaultTextStyle(paper);
    const HighlightSpan span{
        .offset = from,
        .length = to - from,
        .kind = static_cast<HighlightKind>(format.textStyle()),
        .bold = format.isBold(paper),
        .italic = format.isItalic(paper),
        .rgb = coloured ? static_cast<std::int32_t>(format.textColor(paper).rgb() & 0xFFFFFF) : -1};
    take_(context_, span);
  }

 private:
  DecodedLine line_;
  ksh::State state_;
  SpanTaker take_ = nullptr;
  void* context_ = nullptr;
};

void* openLanguages() {
  return new Languages;
}

void closeLanguages(void* languages) {
  delete static_cast<Languages*>(languages);
}

bool findLanguage(void* opened, LanguageKey key, const char* text, char* name, std::size_t room) {
  const ksh::Repository& repository = static_cast<Languages*>(opened)->repository;
  const QString given = QString::fromUtf8(text);
  switch (key) {
    case LanguageKey::Name:
      return copyName(definitionNamed(repository, given), name, room);
    case LanguageKey::FileName:
      return copyName(repository.definitionForFileName(given), name, room);
    case LanguageKey::MimeType:
      return copyName(repository.definitionForMimeType(given), name, room);
  }
  return false;
}

void listLanguages(void* opened, LanguageTaker take, void* context) {
  for (const ksh::Definition& definition : static_cast<Languages*>(opened)->repository.definitions()) {
    if (definition.isHidden()) continue;
    QString patterns;
    for (const QString& pattern : definition.extensions())
      patterns += (patterns.isEmpty() ? "" : " ") + pattern;
    // Both strings are temporaries that end with this statement, so the taker has to copy what it
    // keeps.
    take(context, definition.name().toUtf8().constData(), patterns.toUtf8().constData());
  }
}

void* startFile(void* languages, const char* language) {
  return new FileHighlighter(*static_cast<Languages*>(languages), QString::fromUtf8(language));
}

void highlightLine(void* file, const char* bytes, std::size_t count, SpanTaker take, void* context) {
  static_cast<FileHighlighter*>(file)->highlight(bytes, count, take, context);
}

void endFile(void* file) {
  delete static_cast<FileHighlighter*>(file);
}

constexpr HighlightModule Module{
    .version = HighlightModuleVersion,
    .openLanguages = openLanguages,
    .closeLanguages = closeLanguages,
    .findLanguage = findLanguage,
    .listLanguages = listLanguages,
    .startFile = startFile,
    .highlightLine = highlightLine,
    .endFile = endFile,
};

}  // namespace
}  // namespace vellip

// C linkage and default visibility let dlsym find the function by its plain name.
extern "C" __attribute__((visibility("default"))) const vellip::HighlightModule* vellip_highlight_module() {
  return &vellip::Module;
}

// The words a shell completes, from the table of run settings.
#include "settings/completion_words.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "records/print_option.h"
#include "settings/run_settings.h"

namespace vellip {
namespace {

// A number of a narrow range is offered as words: the dividers, the tab widths.
constexpr std::int32_t MostNumbersOffered = 20;

// Nothing is escaped here, so neither a word nor a value may hold a tab or a newline: either would
// split the line in the wrong place.
void addLine(std::string& text, const std::string& word, std::string_view what,
             const std::vector<std::string>& values = {}) {
  text += word + '\t' + std::string(what);
  for (const std::string& value : values) text += '\t' + value;
  text += '\n';
}

std::vector<std::string> wordsOf(const RunSetting& setting) {
  return {setting.words.begin(), setting.words.end()};
}

// A number whose shown name is empty is left out, so the position of a name in the result is not
// its option number.
std::vector<std::string> optionNames() {
  std::vector<std::string> names;
  for (int n = 0; n < OptionCount; ++n) {
    std::string name = shownOptionName(n);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

// What a value of a setting that takes one is, and the words offered for it.
std::pair<std::string_view, std::vector<std::string>> valueOf(const RunSetting& setting) {
  switch (setting.kind) {
    case SettingKind::Word:
      return {"words", wordsOf(setting)};
    case SettingKind::YesNo:
      return {"yesno", wordsOf(setting)};
    case SettingKind::Option:
      return {"option", optionNames()};
    case SettingKind::Number: {
      // The bounds are inclusive, so 1 to 16 differs by 15 and offers 16 words. A difference of 19
      // still offers 20 words; at 20 the value becomes plain text with none.
      if (setting.high - setting.low >= MostNumbersOffered) return {"text", {}};
      std::vector<std::string> numbers;
      for (std::int32_t n = setting.low; n <= setting.high; ++n) numbers.push_back(std::to_string(n));
      return {"words", numbers};
    }
    case SettingKind::Text: {
      const std::string_view value = setting.value;
      // For a text setting, the placeholder name in the table decides what is completed, so
      // renaming PATH, FILE or QUEUE there turns the completion into plain text.
      if (value == "PATH" || value == "FILE") return {"file", {}};
      if (value == "QUEUE") return {"queue", {}};
      return {"text", {}};
    }
    case SettingKind::Flag:
      break;
  }
  return {"flag", {}};
}

}  // namespace

std::string completionWords() {
  std::string text;
  for (const RunSetting& setting : RunSettings) {
    const std::string name = std::string("--") + setting.name;
    const auto [what, values] = valueOf(setting);
    // A short name of 0 means the setting has none.
    if (setting.shortName != 0) addLine(text, std::string("-") + setting.shortName, what, values);
    // A yes/no setting named split gets three long spellings: --split and --no-split as flags, and
    // --split= with its words. A flag gets its bare name alone.
    if (setting.kind == SettingKind::Flag || setting.kind == SettingKind::YesNo) addLine(text, name, "flag");
    if (setting.kind != SettingKind::Flag) addLine(text, name + "=", what, values);
    if (setting.kind == SettingKind::YesNo) addLine(text, "--no-" + std::string(setting.name), "flag");
  }
  return text;
}

}  // namespace vellip

// The settings of a print run, one row each of one table: the batch mode's long options, the print
// server filter's "vellip-NAME" job options and the option lines of "vellip --help" are read from
// it, and so are the rules a value is read by (words in any case, yes|no beside true|false and
// on|off, numbers in a range, an option by its number or the start of its name). A new setting is
// a new row. The batch mode's options that are no setting of a run (-P, --copies, --help...) stand
// in the table too, marked as the batch mode's own, so that --help reads every line from it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vellip {

enum class SettingKind : std::uint8_t {
  Flag,    // takes no value: --NAME
  Word,    // one of its words, in any case
  YesNo,   // on or off: alone it is yes, --no-NAME is no; its words hold yes and no
  Number,  // a number from `low` to `high`
  Text,    // any text of at most `high` bytes (for the batch mode's own: a name)
  Option,  // a printing option by its number or its name, or the start of one
};

// Where a setting is given: everywhere (the batch mode's options and the filter's job options), or
// only on the batch mode's command line.
enum class SettingReach : std::uint8_t { Everywhere, BatchOnly };

// What is wrong with a value given to a setting; the batch mode and the filter word it.
struct ValueProblem {
  enum Kind {
    Takes,          // `text` says what the setting takes: "takes yes|no"
    TooLong,        // a text longer than the setting's `high` bytes
    NoOption,       // no printing option has that name, nor one starting so
    ManyOptions,    // more than one starts so; `text` lists them: 0 "FX, 2 pages/sheet", 1 "..."
    UnnamedOption,  // `text` is the number of an option without a name, which cannot be chosen
  } kind;
  std::string text;
};

struct RunSetting {
  const char* name;  // --NAME and vellip-NAME
  SettingKind kind;
  SettingReach reach = SettingReach::Everywhere;
  char shortName = 0;                           // -o for --output, or none
  const char* value = nullptr;                  // Number, Text, Option: the value's name in --help ("N")
  std::span<const char* const> words = {};      // Word, YesNo: the words, numbered from 0 in this order
  std::int32_t low = 0, high = 0;               // Number: its range; Text: the most bytes it holds
  void (*store)(std::int32_t value) = nullptr;  // takes a word's number, a number, an option's
  char* text = nullptr;                         // Text: the field it is copied into
  // Text: what is wrong with a value it does not take, or nothing; null: it takes any.
  std::optional<ValueProblem> (*check)(const char* value) = nullptr;
  // The lines of --help, '\n' between them; null: told on the line of the row before.
  const char* help = nullptr;
};

// Every row, in the order --help shows them.
extern const std::span<const RunSetting> RunSettings;

// The row of that name, or null.
const RunSetting* findRunSetting(std::string_view name);

// A setting's value as a number: the number of its word (a YesNo without a value: yes), the number,
// or the printing option's number (Flag: 1); or what is wrong with it.
struct SettingValue {
  std::int32_t number = 0;
  std::optional<ValueProblem> problem = std::nullopt;
};
SettingValue readSettingValue(const RunSetting& setting, const char* value);

// The number of a YesNo setting's word "no", which --no-NAME stands for.
std::int32_t noWord(const RunSetting& setting);

// Reads the value (null: the setting given alone) and stores it, or a text, into the print
// settings; answers what is wrong, and then nothing is changed.
std::optional<ValueProblem> applyRunSetting(const RunSetting& setting, const char* value);

// The option lines of --help: "  -o, --output=PATH        where the output goes..."
std::string runSettingsHelp();

// A printing option's name as the user types it: its code page 437 characters in UTF-8.
std::string shownOptionName(int number);

// Takes the stored options and settings from the first configuration file that exists (the one
// named by --config or VELLIP_CONFIG alone), without a question: with none, the built-in values
// stand. Answers the warning of a file that cannot be read (a named one that is missing too),
// holds values out of range or ends within its listing block; or nothing.
std::string loadStoredValues(const std::string& namedFile = "");

}  // namespace vellip

// The table of run settings, the rules their values are read by, and --help's option lines.
#include "settings/run_settings.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/heading_format.h"
#include "records/configuration_file.h"
#include "records/configuration_places.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "text/utf8.h"

namespace vellip {
namespace {

constexpr const char* YesNoWords[] = {"yes", "no"};  // a YesNo setting's word 0 is yes
// The enum in storeSplit repeats this order, so the two change together. yes stands third here,
// not first, which is why storeYes cannot serve this setting.
constexpr const char* SplitWords[] = {"width", "words", "yes", "no"};
// A word's position is the number that storeNumber puts in startFiles, so the words must keep the
// order of the values Continuous, NewColumn and NewSheet. The words for formfeeds, sides,
// encoding, date-format, file-labels and highlight are bound to their fields' values the same way.
constexpr const char* StartFilesWords[] = {"continuous", "column", "sheet"};
constexpr const char* FormfeedsWords[] = {"column", "ignore"};
constexpr const char* SidesWords[] = {"both", "odd", "even"};
constexpr const char* EncodingWords[] = {"auto", "utf-8", "cp437", "latin1"};
constexpr const char* DuplexWords[] = {"long", "short", "off"};
constexpr const char* FormatWords[] = {"raw", "pdf", "ps"};
constexpr const char* DateFormatWords[] = {"us", "iso", "local"};
constexpr const char* FileLabelsWords[] = {"auto", "on", "off"};
constexpr const char* HighlightWords[] = {"auto", "mono", "colour", "off"};

// A heading's or footer's format takes only the known fields.
std::optional<ValueProblem> checkHeadingFormat(const char* value) {
  const std::vector<std::string> unknown = unknownHeadingFields(value);
  if (unknown.empty()) return std::nullopt;
  std::string named;
  for (const std::string& field : unknown) named += (named.empty() ? "" : " ") + field;
  return ValueProblem{ValueProblem::Takes,
                      "takes the fields " + std::string(HeadingFieldsNamed) + ", not " + named};
}

// The member is a template argument, so each instance is a plain function of one number, as the
// table's store wants. The cast to 16 bits keeps the value because it was bounded when it was
// read: a divider ends at 12. first and last go up to INT32_MAX, so they store through lambdas of
// their own.
template <std::int16_t PrintSettings::*Field>
void storeNumber(std::int32_t value) {
  printSettings.*Field = static_cast<std::int16_t>(value);
}

// For settings whose words are YesNoWords: yes is word 0 and is stored as 1, no is word 1 and is
// stored as 0.
template <std::int16_t PrintSettings::*Field>
void storeYes(std::int32_t word) {
  printSettings.*Field = word == 0;
}

// width or yes splits long lines at the column width, words at the last blank, no cuts them.
void storeSplit(std::int32_t word) {
  enum { Width, Words, Yes, No };
  printSettings.splitLongLines = word != No;
  // no leaves splitAt as it was: after --split=words and then --split=no, splitAt still says
  // AtWords and splitLongLines is 0. A later yes sets AtWidth again.
  if (word != No) printSettings.splitAt = word == Words ? AtWords : AtWidth;
}

constexpr SettingReach BatchOnly = SettingReach::BatchOnly;

// The entries stand in the order in which --help lists them, and one without help is joined to the
// entry before it, as last is to first. applyRunSetting copies a text to .text or hands the number
// to .store; an entry with neither, such as output or copies, is merely checked there, and the
// caller has to pick up its value. For a Number low and high are the range; for a Text high is the
// greatest length in bytes, and 0 sets no limit. The .text pointers lead into printSettings
// itself.
const RunSetting Table[] = {
    {.name = "output",
     .kind = SettingKind::Text,
     .reach = BatchOnly,
     .shortName = 'o',
     .value = "PATH",
     .help = "where the output goes (default PRN, the printer);\n'-' is standard output"},
    {.name = "printer",
     .kind = SettingKind::Text,
     .reach = BatchOnly,
     .shortName = 'P',
     .value = "QUEUE",
     .help = "the spooler's queue for PRN, LPT1 to LPT3 and PDF\n"
             "(default LPDEST, PRINTER, then the default printer)"},
    {.name = "copies",
     .kind = SettingKind::Number,
     .reach = BatchOnly,
     .value = "N",
     .low = 1,
     .high = 9999,
     .help = "copies of the spooler's job (default the queue's)"},
    {.name = "duplex",
     .kind = SettingKind::Word,
     .reach = BatchOnly,
     .words = DuplexWords,
     .help =
         "both sides of the paper, turned on the long or the\nshort edge, or one side (default the queue's)"},
    {.name = "job-option",
     .kind = SettingKind::Text,
     .reach = BatchOnly,
     .value = "NAME=VALUE",
     .help = "any other job attribute for the spooler, such as\nmedia=iso_a4_210x297mm or print-quality=5; "
             "repeatable"},
    {.name = "no-clobber",
     .kind = SettingKind::Flag,
     .reach = BatchOnly,
     .help = "refuse an existing output file instead of replacing it"},
    {.name = "overwrite",
     .kind = SettingKind::Flag,
     .reach = BatchOnly,
     .store = [](std::int32_t) { printSettings.overwrite = 1; },
     .help = "replace an existing output file (after --no-clobber)"},
    {.name = "option",
     .kind = SettingKind::Option,
     .value = "N|NAME",
     .store = storeNumber<&PrintSettings::optionNumber>,
     .help = "printing option 0 to 9 with a name, or by its name or\n"
             "the start of one (in any case): built in are\n"
             "0 \"FX, 2 pages/sheet\", 1 \"FX, 4 pages/sheet\",\n"
             "2 \"FX, 2 columns\", 3 \"FX, 2 long columns\",\n"
             "4 \"FX, 3 narrow columns\", 5 \"LJ, 2 pages/sheet\"\n"
             "(default the stored one, or 0)"},
    {.name = "list-options",
     .kind = SettingKind::Flag,
     .reach = BatchOnly,
     .help = "list the ten options and their sheets, the one a run\n"
             "takes marked with '*'; with or without --print"},
    {.name = "start-files",
     .kind = SettingKind::Word,
     .words = StartFilesWords,
     .store = storeNumber<&PrintSettings::startFiles>,
     .help = "how each file follows the one before"},
    {.name = "formfeeds",
     .kind = SettingKind::Word,
     .words = FormfeedsWords,
     .store = storeNumber<&PrintSettings::formfeeds>,
     .help = "a formfeed starts a new column, or is ignored"},
    {.name = "split",
     .kind = SettingKind::YesNo,
     .words = SplitWords,
     .store = storeSplit,
     .help = "split long lines at the column width, or at the\n"
             "last blank in the last third of the column; or cut\n"
             "them at the column width (--split=no)"},
    {.name = "line-numbers",
     .kind = SettingKind::YesNo,
     .words = YesNoWords,
     .store = storeYes<&PrintSettings::lineNumbers>,
     .help = "each line starts with its number in the file, or not"},
    {.name = "wrap-mark",
     .kind = SettingKind::YesNo,
     .words = YesNoWords,
     .store = [](std::int32_t word) { printSettings.wrapMark = word == 0 ? MarkAlways : MarkNever; },
     .help = "a continuation row of a split line starts with a\nmark (default: with line numbers)"},
    {.name = "tab-width",
     .kind = SettingKind::Number,
     .value = "N",
     .low = MinTabWidth,
     .high = MaxTabWidth,
     .store = storeNumber<&PrintSettings::tabWidth>,
     .help = "tab stops every N positions, 1 to 16 (default 8)"},
    {.name = "title",
     .kind = SettingKind::Text,
     .value = "TEXT",
     .high = TitleLength,
     .text = printSettings.title,
     .help = "the name in the headings, for standard input or\n"
             "instead of every file's name; the title of the\n"
             "document and of the spooler's job"},
    {.name = "heading",
     .kind = SettingKind::Text,
     .value = "FORMAT",
     .high = HeadingFormatBytes,
     .text = printSettings.headingFormat,
     .check = checkHeadingFormat,
     .help = "the heading's text instead of the file, dates and\n"
             "sheet: %n the name as typed, %N its base name, %d %t\n"
             "the file's date and time, %D %T those of printing,\n"
             "%s the sheet, %S the count, %i the title, %% a '%';\n"
             "a tab between the left, centre and right parts"},
    {.name = "footer",
     .kind = SettingKind::Text,
     .value = "FORMAT",
     .high = HeadingFormatBytes,
     .text = printSettings.footerFormat,
     .check = checkHeadingFormat,
     .help = "a footer of the same fields on the sheet's last row,\n"
             "which the columns give up (default none)"},
    {.name = "sheet-count",
     .kind = SettingKind::YesNo,
     .words = YesNoWords,
     .store = storeYes<&PrintSettings::sheetCount>,
     .help = "the heading reads \"sheet N of M\": of the run, or of\n"
             "each file when files start on a new sheet"},
    {.name = "date-format",
     .kind = SettingKind::Word,
     .words = DateFormatWords,
     .store = storeNumber<&PrintSettings::dateFormat>,
     .help = "the headings' dates: MM/DD/YY (the default),\n"
             "YYYY-MM-DD, or the locale's"},
    {.name = "file-labels",
     .kind = SettingKind::Word,
     .words = FileLabelsWords,
     .store = storeNumber<&PrintSettings::fileLabels>,
     .help = "a row naming each file where it starts, when a run\n"
             "has more than one: on pages (auto, the default),\n"
             "always or never"},
    {.name = "sgr",
     .kind = SettingKind::YesNo,
     .words = YesNoWords,
     .store = storeYes<&PrintSettings::terminalLooks>,
     .help = "read terminal colour sequences (ESC [ ... m) as bold,\n"
             "underline, italic and colours that take no position\n"
             "(the default), or print them as bytes"},
    {.name = "highlight",
     .kind = SettingKind::Word,
     .words = HighlightWords,
     .store = storeNumber<&PrintSettings::highlight>,
     .help = "source files highlighted by their language: mono\n"
             "(keywords bold, comments italic in grey), colour (a\n"
             "theme for white paper), off; auto (the default) is\n"
             "mono on pages and off for the printer's own bytes"},
    {.name = "language",
     .kind = SettingKind::Text,
     .value = "NAME",
     .high = LanguageLength,
     .text = printSettings.language,
     .help = "the language of every file and of standard input, by\n"
             "its name in any case, or none (default: by each file's\n"
             "name, else by its first line's #!)"},
    {.name = "list-languages",
     .kind = SettingKind::Flag,
     .reach = BatchOnly,
     .help = "list the languages that highlight, with their files"},
    {.name = "blank-lines",
     .kind = SettingKind::YesNo,
     .words = YesNoWords,
     .store = storeYes<&PrintSettings::printBlankLines>,
     .help = "print lines of blanks, or drop them"},
    {.name = "headings",
     .kind = SettingKind::YesNo,
     .words = YesNoWords,
     .store = storeYes<&PrintSettings::sheetHeadings>,
     .help = "a heading with file name, dates and sheet number"},
    {.name = "contents",
     .kind = SettingKind::YesNo,
     .words = YesNoWords,
     .store = storeYes<&PrintSettings::contents>,
     .help = "a contents sheet after the last sheet: each file\n"
             "with its size, date and the sheet where it starts"},
    {.name = "divider",
     .kind = SettingKind::Number,
     .value = "N",
     .low = 0,
     .high = static_cast<std::int32_t>(DividerChoices.size()) - 1,
     .store = storeNumber<&PrintSettings::columnDivider>,
     .help = "column divider 0 to 12 (0 a blank, 10 '|', 11 ':',\n12 '!', 1 to 9 code page 437 glyphs)"},
    {.name = "sides",
     .kind = SettingKind::Word,
     .words = SidesWords,
     .store = storeNumber<&PrintSettings::printSides>,
     .help = "which sheets are sent"},
    {.name = "first",
     .kind = SettingKind::Number,
     .value = "N",
     .low = 1,
     .high = INT32_MAX,
     .store = [](std::int32_t sheet) { printSettings.firstSheet = sheet; },
     .help = "the range of sheets sent (default 1 to the last)"},
    {.name = "last",
     .kind = SettingKind::Number,
     .value = "N",
     .low = 1,
     .high = INT32_MAX,
     .store = [](std::int32_t sheet) { printSettings.lastSheet = sheet; }},
    {.name = "encoding",
     .kind = SettingKind::Word,
     .words = EncodingWords,
     .store = storeNumber<&PrintSettings::fileEncoding>,
     .help = "how the files' text is read: auto (the default)\n"
             "reads a file as UTF-8 when its first 64 KiB are\n"
             "UTF-8, as bytes from the first invalid sequence\n"
             "on, Windows-1252 on pages unless they draw code\n"
             "page 437's boxes; utf-8 takes each invalid byte as\n"
             "code page 437; cp437 reads bytes; latin1 reads\n"
             "ISO-8859-1 and Windows-1252"},
    {.name = "format",
     .kind = SettingKind::Word,
     .reach = BatchOnly,
     .words = FormatWords,
     .help = "the printer's bytes, or the sheets drawn as PDF or\n"
             "PostScript pages (default: by the output's name, or\n"
             "what the printer's queue takes)"},
    // The batch mode and the filter each read the paper through libpaper.
    {.name = "paper",
     .kind = SettingKind::Text,
     .value = "NAME",
     .help = "the paper of PDF and PostScript pages, by its libpaper\n"
             "name: a4, letter, legal, a5... (default: the queue's\n"
             "paper; for files PAPERSIZE, then /etc/papersize, then\n"
             "the locale's LC_PAPER)"},
    {.name = "config",
     .kind = SettingKind::Text,
     .reach = BatchOnly,
     .value = "FILE",
     .help = "read the stored values from FILE alone"},
    {.name = "quiet",
     .kind = SettingKind::Flag,
     .reach = BatchOnly,
     .help = "no progress line and no summary on the terminal\n"
             "(the progress line is cut to the terminal's width)"},
    {.name = "help", .kind = SettingKind::Flag, .reach = BatchOnly, .shortName = 'h', .help = "this text"},
    {.name = "version",
     .kind = SettingKind::Flag,
     .reach = BatchOnly,
     .help = "the program's name and version"},
};

std::string joined(std::span<const char* const> words) {
  std::string text;
  for (const char* word : words) text += (text.empty() ? "" : "|") + std::string(word);
  return text;
}

// Takes a decimal number with nothing after it. strtol itself passes over leading blanks and takes
// a sign, so " 7" and "+7" read as 7, while "7x" leaves end at the x and is refused.
SettingValue readNumber(const char* text, std::int32_t low, std::int32_t high) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old error would refuse a
  // good number.
  errno = 0;
  const long number = std::strtol(text, &end, 10);
  // The empty text needs its own test: strtol reads it as 0 with end at its closing zero, which a
  // range from 0, such as the divider's, would accept.
  if (*text == '\0' || *end != '\0' || errno != 0 || number < low || number > high)
    return {.problem = ValueProblem{ValueProblem::Takes, "takes a number from " + std::to_string(low) +
                                                             " to " + std::to_string(high)}};
  return {.number = static_cast<std::int32_t>(number)};
}

// Gives the word's position, or -1 when it is none of them. The case of letters does not matter,
// but the word must be whole: "od" is not "odd".
std::int32_t wordNumber(std::span<const char* const> words, const char* word) {
  const auto found =
      std::find_if(words.begin(), words.end(), [&](const char* w) { return strcasecmp(w, word) == 0; });
  return found == words.end() ? -1 : static_cast<std::int32_t>(found - words.begin());
}

// A word of the setting's; for an on or off setting also true|false and on|off for yes and no.
SettingValue readWord(const RunSetting& setting, const char* text) {
  // The setting's own words go first, then the synonyms. For line-numbers, off becomes word 1 and
  // is stored as 0; for split, on becomes yes, which is word 2 and splits at the width.
  std::int32_t number = wordNumber(setting.words, text);
  if (number < 0 && setting.kind == SettingKind::YesNo) {
    if (strcasecmp(text, "true") == 0 || strcasecmp(text, "on") == 0)
      number = wordNumber(setting.words, "yes");
    if (strcasecmp(text, "false") == 0 || strcasecmp(text, "off") == 0) number = noWord(setting);
  }
  if (number < 0) return {.problem = ValueProblem{ValueProblem::Takes, "takes " + joined(setting.words)}};
  return {.number = number};
}

// An option by its number, or by its name shown in UTF-8: the one of exactly that name, else the one
// whose name starts with it, in any case of ASCII letters. One without a name cannot be chosen,
// as on the screen.
SettingValue readOption(const char* text) {
  // Digits alone are read as a number, so an option whose name is all digits is reached by its
  // number. The empty text is sent on to the names; strspn and strlen both give 0 for it and would
  // let it pass as digits.
  if (*text != '\0' && std::strspn(text, "0123456789") == std::strlen(text)) {
    SettingValue chosen = readNumber(text, 0, OptionCount - 1);
    // The problem is tested first, because after a failed read the number does not say which
    // option was meant.
    if (!chosen.problem && printOptions[static_cast<std::size_t>(chosen.number)].optionName[0] == '\0')
      chosen.problem = ValueProblem{ValueProblem::UnnamedOption, std::to_string(chosen.number)};
    return chosen;
  }
  const std::size_t length = std::strlen(text);
  std::vector<int> starting;
  for (int n = 0; n < OptionCount; ++n) {
    const std::string name = shownOptionName(n);
    // Passing over the unnamed keeps the empty text from matching one of them exactly.
    if (name.empty()) continue;
    // A whole name wins at once, even over longer names met before it that start with the same
    // text; of two options with the same name the lower number is taken.
    if (strcasecmp(name.c_str(), text) == 0) return {.number = n};
    // With the built-in names "lj" finds option 5 alone and "fx, 4" finds option 1, but "fx, 2"
    // starts the names of 0, 2 and 3 and ends as ManyOptions, which lists all three.
    if (strncasecmp(name.c_str(), text, length) == 0) starting.push_back(n);
  }
  if (starting.size() == 1) return {.number = starting.front()};
  if (starting.empty()) return {.problem = ValueProblem{ValueProblem::NoOption, {}}};
  std::string names;
  for (int n : starting)
    names += (names.empty() ? "" : ", ") + std::to_string(n) + " \"" + shownOptionName(n) + "\"";
  return {.problem = ValueProblem{ValueProblem::ManyOptions, names}};
}

// How the option is spelt on the command line, with its value: "--split[=width|words|yes|no], --no-split".
std::string spelling(const RunSetting& setting) {
  const std::string name = std::string("--") + setting.name;
  // A YesNo's value is in brackets because it may be left out, which means yes. The default case
  // covers Text, Number and Option, which show the entry's .value, as in --copies=N; an entry of
  // these kinds must therefore have one.
  switch (setting.kind) {
    case SettingKind::Flag:
      return name;
    case SettingKind::Word:
      return name + "=" + joined(setting.words);
    case SettingKind::YesNo:
      return name + "[=" + joined(setting.words) + "], --no-" + setting.name;
    default:
      return name + "=" + setting.value;
  }
}

}  // namespace

const std::span<const RunSetting> RunSettings = Table;

// Looks for the exact long name, without dashes and in the same case; short names are not
// searched. Gives null when there is none, else a pointer into the static table, which stays good
// for the whole run.
const RunSetting* findRunSetting(std::string_view name) {
  for (const RunSetting& setting : RunSettings)
    if (name == setting.name) return &setting;
  return nullptr;
}

// The position of no differs between settings: 1 in YesNoWords, 3 in SplitWords. A setting without
// that word gives -1.
std::int32_t noWord(const RunSetting& setting) {
  return wordNumber(setting.words, "no");
}

// Reads and checks without storing anything. A Flag or a YesNo may come with a null value; the
// other kinds read the text, so the caller must have one.
SettingValue readSettingValue(const RunSetting& setting, const char* value) {
  switch (setting.kind) {
    case SettingKind::Flag:
      return {.number = 1};
    case SettingKind::YesNo:
      if (value == nullptr) return {.number = wordNumber(setting.words, "yes")};
      return readWord(setting, value);
    case SettingKind::Word:
      return readWord(setting, value);
    case SettingKind::Number:
      return readNumber(value, setting.low, setting.high);
    case SettingKind::Option:
      return readOption(value);
    case SettingKind::Text:
      // The length is in bytes, not characters, and a text of exactly high bytes still fits. One
      // that is too long is refused before its fields are checked.
      if (setting.high > 0 && std::strlen(value) > static_cast<std::size_t>(setting.high))
        return {.problem = ValueProblem{ValueProblem::TooLong, {}}};
      if (setting.check != nullptr) return {.problem = setting.check(value)};
      return {};
  }
  return {};
}

std::optional<ValueProblem> applyRunSetting(const RunSetting& setting, const char* value) {
  // Nothing is stored until the value has passed, so a refused value leaves the setting as it was.
  const SettingValue read = readSettingValue(setting, value);
  if (read.problem) return read.problem;
  // strcpy checks no length: it relies on the test against .high, so an entry with a .text needs a
  // .high, and the array behind it needs high + 1 bytes for the closing zero.
  if (setting.text != nullptr) std::strcpy(setting.text, value);
  if (setting.store != nullptr) setting.store(read.number);
  return std::nullopt;
}

std::string runSettingsHelp() {
  constexpr std::size_t HelpColumn = 27;
  std::string text;
  for (std::size_t i = 0; i < RunSettings.size(); ++i) {
    const RunSetting& setting = RunSettings[i];
    std::string line = setting.shortName != 0 ? std::string("  -") + setting.shortName + ", " : "      ";
    line += spelling(setting);
    // Takes the entries without help onto this line, as in "--first=N, --last=N". The step i =
    // next++ moves the outer loop past them, so that they get no line of their own. The table's
    // first entry must have help, as there is none before it to join.
    for (std::size_t next = i + 1; next < RunSettings.size() && RunSettings[next].help == nullptr; i = next++)
      line += ", " + spelling(RunSettings[next]);
    // The help starts two blanks or more after the option, else on a line of its own.
    line += line.size() + 2 <= HelpColumn ? std::string(HelpColumn - line.size(), ' ')
                                          : "\n" + std::string(HelpColumn, ' ');
    for (const char* c = setting.help; *c != '\0'; ++c)
      line += *c == '\n' ? "\n" + std::string(HelpColumn, ' ') : std::string(1, *c);
    text += line + "\n";
  }
  return text;
}

std::string shownOptionName(int number) {
  // The name is kept in code page 437 and given in UTF-8, so that it compares with a name typed on
  // the command line. The number is not checked here and must be from 0 to OptionCount - 1.
  return cp437ToUtf8(printOptions[static_cast<std::size_t>(number)].optionName);
}

// Returns the one thing to tell the user, or an empty string when there is nothing to tell.
std::string loadStoredValues(const std::string& namedFile) {
  const ConfigurationPlaces places = configurationPlaces(currentConfigurationSources(namedFile));
  std::string path = storedConfiguration(places);
  // A named file that is not found must not pass in silence: its path still goes to
  // readConfiguration, so that the failure is reported. Without a named file, finding none is
  // normal and nothing is told.
  if (path.empty() && places.named) path = places.readOrder.front();  // its absence is told
  if (path.empty()) return {};
  const LoadResult result = readConfiguration(path);
  // The first that applies is the one told: an error hides replaced values, and those hide a cut
  // listing.
  if (!result.error.empty()) return result.error + "; the built-in values are used.";
  if (result.valuesReplaced) return path + " holds values out of range; built-in values replace them.";
  if (result.listingCut) return listingCutWarning(path);
  return {};
}

}  // namespace vellip

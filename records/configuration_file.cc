// Loading and saving the configuration file.
#include "records/configuration_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <thread>

#include "forms/input_events.h"
#include "forms/screen_output.h"
#include "forms/text_screen.h"
#include "platform/console.h"
#include "platform/files.h"
#include "records/configuration_places.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "records/sheet_geometry.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace vellip {

std::string configurationFile = ConfigurationFileName;

std::int16_t saveOptionsRequest = 0;
std::int16_t saveSettingsRequest = 0;

std::string sharedDefaults;

namespace {

constexpr std::int16_t FormatWord = 30;
constexpr std::size_t OptionsFlagAt = 2, SettingsFlagAt = 4, OptionsAt = 6;
constexpr std::size_t SettingsAt = OptionsAt + OptionCount * PrintOptionSize;  // 2686
constexpr std::size_t SettingsSize = 16;
constexpr char ListingTag[] = "VLST";
constexpr std::size_t ListingTagSize = 4, ListingHeaderSize = 8;
// What is read of a file: the layout, a listing block of any later version, and no more.
constexpr std::size_t MostBytesRead = ConfigurationFileSize + ListingHeaderSize + 0xFFFF;
// A directory made for the file is the user's alone.
constexpr unsigned ConfigurationDirectoryMode = 0700;

// The eight stored settings in file order, with the largest value each may hold.
struct StoredSetting {
  std::int16_t PrintSettings::*field;
  std::int16_t largest;
};
constexpr StoredSetting StoredSettings[] = {
    {&PrintSettings::optionNumber, OptionCount - 1},
    {&PrintSettings::startFiles, NewSheet},
    {&PrintSettings::formfeeds, Ignored},
    {&PrintSettings::splitLongLines, 1},
    {&PrintSettings::printBlankLines, 1},
    {&PrintSettings::sheetHeadings, 1},
    {&PrintSettings::pauseBetweenSheets, 1},
    {&PrintSettings::columnDivider, static_cast<std::int16_t>(DividerChoices.size() - 1)},
};

void put16(std::uint8_t* at, std::int16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8);
}

std::int16_t get16(const std::uint8_t* at) {
  return static_cast<std::int16_t>(at[0] | at[1] << 8);
}

// The listing settings in block order: a 16-bit value in its range, or a text (its 16-bit byte
// count, then its UTF-8 bytes, at most `room` of them).
struct ListingSetting {
  std::int16_t PrintSettings::*field = nullptr;
  std::int16_t smallest = 0, largest = 0;
  char* text = nullptr;
  std::size_t room = 0;
};
const ListingSetting ListingSettings[] = {
    {&PrintSettings::lineNumbers, 0, 1},
    {&PrintSettings::wrapMark, MarkWithNumbers, MarkNever},
    {&PrintSettings::splitAt, AtWidth, AtWords},
    {&PrintSettings::tabWidth, MinTabWidth, MaxTabWidth},
    {&PrintSettings::terminalLooks, 0, 1},
    // version 2
    {&PrintSettings::highlight, AutoHighlight, NoHighlight},
    {.text = printSettings.language, .room = LanguageLength},
    {&PrintSettings::contents, 0, 1},
    {&PrintSettings::sheetCount, 0, 1},
    {&PrintSettings::dateFormat, UsDates, LocalDates},
    {&PrintSettings::fileLabels, LabelsAuto, LabelsOff},
    {.text = printSettings.headingFormat, .room = HeadingFormatBytes},
    {.text = printSettings.footerFormat, .room = HeadingFormatBytes},
};

// Walks the fields of a block's `length` bytes from `fields`, as far as they are whole, each with
// its bytes; answers where the last whole one ends.
template <class Take>
std::size_t walkListingFields(const std::uint8_t* fields, std::size_t length, Take take) {
  std::size_t at = 0;
  for (const ListingSetting& s : ListingSettings) {
    if (at + 2 > length) break;
    const std::size_t size = s.text == nullptr ? 2 : 2 + static_cast<std::uint16_t>(get16(&fields[at]));
    if (at + size > length) break;
    take(s, &fields[at]);
    at += size;
  }
  return at;
}

// Whether the bytes hold a listing block after the layout (perhaps cut short).
bool holdsListingBlock(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= ConfigurationFileSize + ListingTagSize &&
         std::memcmp(&bytes[ConfigurationFileSize], ListingTag, ListingTagSize) == 0;
}

// The length of the whole listing block after the layout; nothing when there is none, or one cut
// short.
std::optional<std::size_t> listingLength(std::span<const std::uint8_t> bytes) {
  if (!holdsListingBlock(bytes) || bytes.size() < ConfigurationFileSize + ListingHeaderSize)
    return std::nullopt;
  const auto length = static_cast<std::uint16_t>(get16(&bytes[ConfigurationFileSize + 6]));
  if (bytes.size() < ConfigurationFileSize + ListingHeaderSize + length) return std::nullopt;
  return length;
}

// Whether the bytes after the layout start a listing block that is cut short, perhaps within its
// tag.
bool holdsCutListingBlock(std::span<const std::uint8_t> bytes) {
  if (bytes.size() <= ConfigurationFileSize) return false;
  const std::size_t tag = std::min(bytes.size() - ConfigurationFileSize, ListingTagSize);
  return std::memcmp(&bytes[ConfigurationFileSize], ListingTag, tag) == 0 && !listingLength(bytes);
}

// Takes the listing settings of the block; answers false when the block is cut short, and then
// leaves the values as they were.
bool takeListingBlock(std::span<const std::uint8_t> bytes) {
  const std::optional<std::size_t> length = listingLength(bytes);
  if (!length) return false;
  walkListingFields(&bytes[ConfigurationFileSize + ListingHeaderSize], *length,
                    [](const ListingSetting& s, const std::uint8_t* field) {
                      if (s.text == nullptr) {
                        printSettings.*s.field = get16(field);
                        return;
                      }
                      const auto count = static_cast<std::uint16_t>(get16(field));
                      const std::size_t kept = count <= s.room ? count : 0;  // one too long is not taken
                      std::memcpy(s.text, field + 2, kept);
                      s.text[kept] = '\0';
                    });
  return true;
}

// The listing block written right after the layout. Over a whole block there, a later version's
// fields after ours are kept with its version, and the bytes after the block stay after it. A block
// cut short is replaced: what it held cannot be told from what follows it. Bytes of another kind
// stay after the block.
void putListingBlock(std::string& bytes) {
  const auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  std::string block = listingBlock(), after;
  if (const std::optional<std::size_t> length = listingLength(data)) {
    const std::size_t at = ConfigurationFileSize + ListingHeaderSize;
    const std::size_t known =
        walkListingFields(&data[at], *length, [](const ListingSetting&, const std::uint8_t*) {});
    if (*length > known) block += bytes.substr(at + known, *length - known);  // a later version's fields
    auto header = reinterpret_cast<std::uint8_t*>(&block[ListingTagSize]);
    put16(&header[0], std::max(get16(&data[ConfigurationFileSize + 4]), ListingVersion));
    put16(&header[2], static_cast<std::int16_t>(block.size() - ListingHeaderSize));
    after = bytes.substr(at + *length);
  } else if (!holdsCutListingBlock(data)) {
    after = bytes.substr(ConfigurationFileSize);
  }
  bytes.resize(ConfigurationFileSize);
  bytes += block + after;
}

template <std::size_t N>
bool terminated(const char (&text)[N]) {
  return std::memchr(text, 0, N) != nullptr;
}

// Whether the option passes what the option editor asks of it: texts that end within their
// fields, a number of columns from the list, and a sheet format the editor would save.
bool optionUsable(const PrintOption& o) {
  if (!terminated(o.optionName) || !terminated(o.printerName) || !terminated(o.setupCodes) ||
      !terminated(o.resetCodes) || !terminated(o.underscoreOnCodes) || !terminated(o.underscoreOffCodes)) {
    return false;
  }
  if (o.columnsChoice < 0 || o.columnsChoice >= static_cast<int>(ColumnsChoices.size())) return false;
  char message[MessageLength + 1] = "";
  return sheetFormatPasses(o, message);
}

// An option that fails is replaced by its built-in record, a setting out of range by its
// built-in value.
bool repairValues() {
  bool replaced = false;
  for (int n = 0; n < OptionCount; ++n) {
    if (optionUsable(printOptions[n])) continue;
    printOptions[n] = BuiltInOptions[n];
    replaced = true;
  }
  const PrintSettings initial = initialPrintSettings();
  for (const StoredSetting& s : StoredSettings) {
    std::int16_t& value = printSettings.*s.field;
    if (value < 0 || value > s.largest) {
      value = initial.*s.field;
      replaced = true;
    }
  }
  for (const ListingSetting& s : ListingSettings) {
    if (s.text != nullptr) continue;  // any text of its room stands
    std::int16_t& value = printSettings.*s.field;
    if (value < s.smallest || value > s.largest) {
      value = initial.*s.field;
      replaced = true;
    }
  }
  return replaced;
}

// Takes the file's bytes over the values, as far as they reach; answers false when a listing
// block is cut short.
bool takeBytes(std::span<const std::uint8_t> bytes) {
  auto complete = [&](std::size_t at, std::size_t size) { return at + size <= bytes.size(); };
  std::int16_t optionsStored = complete(OptionsFlagAt, 2) ? get16(&bytes[OptionsFlagAt]) : 0;
  std::int16_t settingsStored = complete(SettingsFlagAt, 2) ? get16(&bytes[SettingsFlagAt]) : 0;
  if (optionsStored != 0) {
    for (int n = 0; n < OptionCount; ++n) {
      std::size_t at = OptionsAt + n * PrintOptionSize;
      if (at >= bytes.size()) break;
      PrintOptionBytes record = encodePrintOption(printOptions[n]);
      std::copy_n(&bytes[at], std::min(PrintOptionSize, bytes.size() - at), record.begin());
      printOptions[n] = decodePrintOption(record);
    }
  }
  if (settingsStored != 0) {
    std::size_t at = SettingsAt;
    for (const StoredSetting& s : StoredSettings) {
      if (complete(at, 2)) printSettings.*s.field = get16(&bytes[at]);
      at += 2;
    }
    if (holdsListingBlock(bytes)) return takeListingBlock(bytes);
  }
  return true;
}

// The bytes of the file after a save: the existing file's bytes (a short one filled up from the
// program's values), with the format word and the requested blocks and flags as the program's
// values stand; the whole layout from the values when the file is new.
std::string savedBytes(const std::string& existing, bool created) {
  bool options = saveOptionsRequest != 0 || created, settings = saveSettingsRequest != 0 || created;
  ConfigurationImage image = configurationImage(saveOptionsRequest != 0, saveSettingsRequest != 0);
  std::string bytes = existing;
  if (bytes.size() < image.size())
    bytes.append(image.begin() + static_cast<std::ptrdiff_t>(bytes.size()), image.end());
  auto take = [&](std::size_t at, std::size_t size, bool asked) {
    if (asked) std::copy_n(&image[at], size, &bytes[at]);
  };
  take(0, 2, true);
  take(OptionsFlagAt, 2, options);
  take(SettingsFlagAt, 2, settings);
  take(OptionsAt, SettingsAt - OptionsAt, options);
  take(SettingsAt, SettingsSize, settings);
  if (settings) putListingBlock(bytes);
  return bytes;
}

// While another program holds the file: a pause, then a look for F2 and a stop signal (at which
// the screen ends the program); false at F2 and once the looks are spent.
FileLock::KeepWaiting lockWaiter(LockWait wait) {
  return [looks = wait.looks, pause = wait.pause]() mutable {
    std::this_thread::sleep_for(pause);
    MouseState mouse;
    for (InputEvent event; (event = readEvent(mouse)) != 0;) {
      if (event == keys::F2) return false;
    }
    return --looks > 0;
  };
}

// What a save tells the user: the message, or its start when the path follows.
struct SaveOutcome {
  const char* text;
  bool namesPath = true;
};

// Writes the requested blocks to the file at the path, whole or not at all. A new file starts from
// the shared defaults the values came from, or else holds the whole layout.
SaveOutcome writeBlocks(const std::string& path, LockWait lockWait) {
  if (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0)
    createDirectories(path.substr(0, slash), ConfigurationDirectoryMode);
  // From the read to the rename: another program saving its part at the same time is waited
  // for, and this one then reads what it wrote.
  const FileLock lock(path.c_str(), lockWaiter(lockWait));
  if (lock.givenUp()) return {FileInUseMessage, false};
  WriteAccess access = testWriteAccess(path.c_str());
  // A read-only file is never written, also not by root, who could.
  if (access == WriteAccess::Denied) return {"Cannot create "};
  bool created = access == WriteAccess::NotFound;
  std::string existing, problem;
  if (created && path == configurationFile) {
    existing = sharedDefaults;
  } else if (!created) {
    std::optional<std::string> bytes = readRegularFile(path.c_str(), problem);
    if (!bytes) return {"Cannot create "};  // a link, a FIFO, a directory: never written through
    existing = std::move(*bytes);
  }
  std::string bytes = savedBytes(existing, created && existing.empty());
  auto data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (!replaceFile(path.c_str(), std::span(data, bytes.size()), problem)) {
    return {created ? "Cannot create " : "Cannot write "};
  }
  saveOptionsRequest = saveSettingsRequest = 0;
  return {"Saved in "};
}

}  // namespace

std::string configurationPath() {
  return configurationFile;
}

std::string storedConfiguration(const ConfigurationPlaces& places) {
  for (const std::string& path : places.readOrder) {
    if (pathKind(path.c_str()) != PathKind::Missing) return path;
  }
  return {};
}

std::string listingCutWarning(const std::string& path) {
  return path + " ends within its listing settings; their built-in values are used.";
}

std::string listingBlock() {
  std::string block(ListingTag, ListingTagSize);
  std::uint8_t field[2];
  auto append = [&](std::int16_t value) {
    put16(field, value);
    block.append(reinterpret_cast<const char*>(field), 2);
  };
  std::string fields;
  for (const ListingSetting& s : ListingSettings) {
    const std::string_view text = s.text == nullptr ? "" : std::string_view(s.text, strnlen(s.text, s.room));
    put16(field, s.text == nullptr ? printSettings.*s.field : static_cast<std::int16_t>(text.size()));
    fields.append(reinterpret_cast<const char*>(field), 2);
    fields += text;
  }
  append(ListingVersion);
  append(static_cast<std::int16_t>(fields.size()));
  return block + fields;
}

ConfigurationImage configurationImage(std::int16_t optionsFlag, std::int16_t settingsFlag) {
  ConfigurationImage image{};
  put16(&image[0], FormatWord);
  put16(&image[OptionsFlagAt], optionsFlag);
  put16(&image[SettingsFlagAt], settingsFlag);
  for (int n = 0; n < OptionCount; ++n) {
    PrintOptionBytes record = encodePrintOption(printOptions[n]);
    std::copy(record.begin(), record.end(), &image[OptionsAt + n * PrintOptionSize]);
  }
  std::size_t at = SettingsAt;
  for (const StoredSetting& s : StoredSettings) {
    put16(&image[at], printSettings.*s.field);
    at += 2;
  }
  return image;
}

namespace {

// Reads the file at the path into the options and settings, as far as it reaches; `bytes` holds
// what was read.
LoadResult readFrom(const std::string& path, std::string& bytes) {
  LoadResult result;
  std::string problem;
  // A FIFO, a device or a directory is never opened: start-up would wait on it.
  std::FILE* file = openRegularFile(path.c_str(), problem);
  if (file == nullptr) {
    result.error = "Cannot read " + path + ": " + problem;
    return result;
  }
  bytes.resize(MostBytesRead);
  errno = 0;
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  int readErrno = std::ferror(file) != 0 ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(file);
  if (readErrno != 0) {
    result.error = "Cannot read " + path + ": " + std::strerror(readErrno);
    return result;
  }
  if (!takeBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))) {
    result.listingCut = true;
    const PrintSettings initial = initialPrintSettings();
    for (const ListingSetting& s : ListingSettings) {
      if (s.text != nullptr) {
        s.text[0] = '\0';  // every text is empty at first
      } else {
        printSettings.*s.field = initial.*s.field;
      }
    }
  }
  result.valuesReplaced = repairValues();
  return result;
}

}  // namespace

LoadResult readConfiguration(const std::string& path) {
  std::string bytes;
  return readFrom(path, bytes);
}

namespace {

// The console question, asked until a typed directory holds a writable file: answers that file,
// or nothing when the user keeps the built-in values. The names show their control bytes as
// messages do, so that a name cannot drive the terminal.
std::optional<std::string> askForDirectory(std::string path) {
  do {
    consoleWrite("\n\n" + messageName(path) +
                 " not found.\nEnter another path, or press ENTER to use built-in defaults:\n");
    std::string typed = consoleReadLine().value_or("");
    if (typed.empty()) return std::nullopt;
    path = typed + '/' + ConfigurationFileName;
  } while (testWriteAccess(path.c_str()) != WriteAccess::Allowed);
  return path;
}

void loadFile(const std::string& path) {
  std::string bytes;
  LoadResult result = readFrom(path, bytes);
  if (path != configurationFile && result.error.empty()) sharedDefaults = std::move(bytes);
  if (!result.error.empty()) consoleWrite(result.error + "; the built-in values are used.\n");
  if (result.valuesReplaced)
    consoleWrite(path + " holds values out of range; built-in values replace them.\n");
  if (result.listingCut) consoleWrite(listingCutWarning(path) + "\n");
  if (!result.error.empty() || result.valuesReplaced || result.listingCut) {
    consoleWrite("Press ENTER to continue.\n");
    consoleReadLine();
  }
  saveOptionsRequest = saveSettingsRequest = 0;
}

}  // namespace

void loadConfiguration(const ConfigurationPlaces& places) {
  configurationFile = places.saveTo;
  sharedDefaults.clear();
  std::string path = storedConfiguration(places);
  if (path.empty()) {
    if (!places.named) return;  // no settings file yet: the built-in values
    std::optional<std::string> typed = askForDirectory(places.saveTo);
    if (!typed) return;
    configurationFile = path = *typed;
  }
  loadFile(path);
}

void saveConfiguration(LockWait lockWait) {
  constexpr std::size_t AlertRoom = 49;  // of text on the alert row
  std::string path = configurationPath();
  const SaveOutcome outcome = writeBlocks(path, lockWait);
  showAlert(outcome.namesPath ? withName(outcome.text, path, AlertRoom) : outcome.text);
}

std::string writeConfiguration(const std::string& path, LockWait lockWait) {
  const SaveOutcome outcome = writeBlocks(path, lockWait);
  return outcome.namesPath ? outcome.text + path : outcome.text;
}

}  // namespace vellip

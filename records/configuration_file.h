// The configuration file VELLIP.CFG: the ten printing options and eight of the print settings, in two
// independent blocks that each have a presence flag. Layout, little-endian, 2702 bytes: the format word 30,
// the options flag, the settings flag, the ten 268-byte option records, then optionNumber, startFiles,
// formfeeds, splitLongLines, printBlankLines, sheetHeadings, pauseBetweenSheets and columnDivider as 16-bit
// values.
//
// After those bytes, which a reader of that layout ignores, the listing block holds the listing
// settings with the settings block's flag: the tag "VLST", a 16-bit version (ListingVersion) and
// the 16-bit length of what follows, then lineNumbers, wrapMark, splitAt, tabWidth and
// terminalLooks as 16-bit values (version 1); version 2 adds highlight as a 16-bit value, the
// language as a text (its 16-bit byte count, then its UTF-8 bytes), contents, sheetCount,
// dateFormat and fileLabels as 16-bit values, and the heading's and the footer's formats as texts.
// A later version adds fields at the end and a larger length; a reader takes the fields it knows
// and a save keeps the rest, with the larger version. A save of the settings puts the block right
// after the layout: over a whole block there, keeping the bytes after it; in place of one cut
// short, whose fields cannot be told from what follows; or before bytes of another kind, which
// stay after it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace vellip {

struct ConfigurationPlaces;

inline constexpr const char* ConfigurationFileName = "VELLIP.CFG";
constexpr std::size_t ConfigurationFileSize = 2702;
using ConfigurationImage = std::array<std::uint8_t, ConfigurationFileSize>;
constexpr std::int16_t ListingVersion = 2;
// Of version 2 with the built-in values: tag, version, length, ten values and three empty texts.
constexpr std::size_t ListingBlockSize = 34;

// The file every save writes: set by the loader (the user's file, or the one in a directory
// typed at the console question).
extern std::string configurationFile;

// Which blocks the next save writes; a failed save leaves them set.
extern std::int16_t saveOptionsRequest;
extern std::int16_t saveSettingsRequest;

// The bytes of the shared defaults the values were loaded from while the user has no file of
// their own; empty when they came from the file saves write, or from no file. The user's first
// save starts from them, so that the block it does not write stays as the shared file has it.
extern std::string sharedDefaults;

// The file every save writes.
std::string configurationPath();

// The first file of the places' read order that exists; empty when none does.
std::string storedConfiguration(const ConfigurationPlaces& places);

// At start-up, before the screen: loads the first file of the places that exists. When none
// does, the built-in values stand; only a missing file that the user named brings a question on
// the console for another directory, asked until one holds a writable file (ENTER, or the end of
// the input, keeps the built-in values). Saves then go to the places' file, or to the one in the
// directory typed.
void loadConfiguration(const ConfigurationPlaces& places);

struct LoadResult {
  std::string error;            // the file could not be read: the values stay as they were
  bool valuesReplaced = false;  // values out of range were replaced by built-in ones
  bool listingCut = false;      // the listing block ends early: its built-in values stand
};
// The warning for a file whose listing block is cut short.
std::string listingCutWarning(const std::string& path);

// Reads the file at the path into the options and settings, as far as it reaches.
LoadResult readConfiguration(const std::string& path);

// How a save waits while another program holds the file locked: it looks for F2 (which gives up at
// once) and a stop signal (which ends the program) `looks` times, `pause` apart, then gives up.
struct LockWait {
  int looks;
  std::chrono::milliseconds pause;
};
constexpr LockWait SaveLockWait{60, std::chrono::milliseconds(50)};  // three seconds
// What a save that gave up waiting tells the user.
inline constexpr const char* FileInUseMessage = "VELLIP.CFG is in use by another program; nothing was saved.";

// Writes the requested blocks (the whole layout when the file is new: the shared defaults the
// values came from, else the values) to the file at the path and answers the message for the
// user: "Saved in ", "Cannot create " or "Cannot write " followed by the path, or
// FileInUseMessage. The file is replaced whole or not at all: the existing file is read, the
// requested blocks changed in memory (every other byte stays as it was, but for the listing
// block's place), and a new file written beside it is renamed over it. A symbolic link, a FIFO, a
// device or a directory there is never written.
std::string writeConfiguration(const std::string& path, LockWait lockWait = SaveLockWait);

// Saves the requested blocks to configurationPath() and tells the user the outcome with an alert.
void saveConfiguration(LockWait lockWait = SaveLockWait);

// The whole layout as the program's values stand, with the given presence flags.
ConfigurationImage configurationImage(std::int16_t optionsFlag, std::int16_t settingsFlag);
// The listing block as the program's values stand.
std::string listingBlock();

}  // namespace vellip

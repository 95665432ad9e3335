#include "records/configuration_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "forms/text_screen.h"
#include "records/configuration_places.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "testing/scripted_backend.h"
#include "testing/temp_dir.h"

namespace vellip {
namespace {

using testing::readFile;
using testing::TempDir;

std::int16_t at16(const std::string& bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                   static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

std::string imageText(const ConfigurationImage& image) {
  return std::string(image.begin(), image.end());
}

class ConfigurationFile : public ::testing::Test {
 protected:
  void SetUp() override {
    printOptions = BuiltInOptions;
    printSettings = initialPrintSettings();
    saveOptionsRequest = saveSettingsRequest = 0;
    configurationFile = dir / "VELLIP.CFG";
  }
  // Loads from the places, answering the console's questions with these lines; answers what it
  // wrote. By default the test directory's file is the only place.
  std::string loadTyping(const std::string& typed, ConfigurationPlaces places = {}) {
    if (places.saveTo.empty()) places = {{dir / "VELLIP.CFG"}, dir / "VELLIP.CFG"};
    std::string input = typing.write("typed", typed);
    EXPECT_NE(std::freopen(input.c_str(), "r", stdin), nullptr);
    std::cin.clear();
    ::testing::internal::CaptureStdout();
    loadConfiguration(places);
    return ::testing::internal::GetCapturedStdout();
  }
  TempDir dir, typing;
};

TEST_F(ConfigurationFile, FirstSettingsSaveCreatesTheWholeLayoutWithOnlyTheSettingsFlagged) {
  printSettings.optionNumber = 4;
  printSettings.startFiles = NewSheet;
  printSettings.columnDivider = 12;
  printSettings.pauseBetweenSheets = 1;
  saveSettingsRequest = 1;
  EXPECT_EQ(writeConfiguration(configurationPath()), "Saved in " + dir.path() + "VELLIP.CFG");
  EXPECT_EQ(saveSettingsRequest, 0);
  std::string file = readFile(dir / "VELLIP.CFG");
  ASSERT_EQ(file.size(), ConfigurationFileSize + ListingBlockSize);
  EXPECT_EQ(at16(file, 0), 30);
  EXPECT_EQ(at16(file, 2), 0);
  EXPECT_EQ(at16(file, 4), 1);
  EXPECT_EQ(file.substr(6, 17), "FX, 2 pages/sheet");            // record 0, in memory as it stands
  EXPECT_EQ(file.substr(6 + 268 * 5, 17), "LJ, 2 pages/sheet");  // record 5
  const std::int16_t settings[] = {4, NewSheet, StartNewColumn, 1, 1, 1, 1, 12};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(at16(file, 2686 + 2 * k), settings[k]) << k;
}

TEST_F(ConfigurationFile, ASaveRewritesOnlyItsBlockAndFlagInAnExistingFile) {
  saveSettingsRequest = 1;
  writeConfiguration(configurationPath());
  std::string before = readFile(dir / "VELLIP.CFG");

  printSettings.columnDivider = 5;  // changed in memory, but not asked to be saved
  std::strcpy(printOptions[7].optionName, "Mine");
  saveOptionsRequest = 1;
  writeConfiguration(configurationPath());
  std::string after = readFile(dir / "VELLIP.CFG");
  ASSERT_EQ(after.size(), ConfigurationFileSize + ListingBlockSize);
  EXPECT_EQ(at16(after, 2), 1);
  EXPECT_EQ(at16(after, 4), 1);
  EXPECT_EQ(after.substr(2686), before.substr(2686));
  EXPECT_EQ(after.substr(6 + 268 * 7, 5), std::string("Mine\0", 5));
}

TEST_F(ConfigurationFile, LoadingTakesOnlyTheFlaggedBlocks) {
  printSettings.formfeeds = Ignored;
  std::strcpy(printOptions[0].optionName, "Changed");
  dir.write("VELLIP.CFG", imageText(configurationImage(0, 1)));
  printOptions = BuiltInOptions;
  printSettings = initialPrintSettings();
  std::strcpy(printSettings.fileLines[0], "from the command line");
  EXPECT_EQ(loadTyping(""), "");
  EXPECT_EQ(printSettings.formfeeds, Ignored);
  EXPECT_STREQ(printOptions[0].optionName, "FX, 2 pages/sheet");
  EXPECT_STREQ(printSettings.fileLines[0], "from the command line");
  EXPECT_EQ(configurationPath(), dir / "VELLIP.CFG");

  dir.write("VELLIP.CFG", imageText(configurationImage(1, 0)));
  std::strcpy(printOptions[0].optionName, "Memory");
  printSettings.formfeeds = StartNewColumn;
  readConfiguration(dir / "VELLIP.CFG");
  EXPECT_STREQ(printOptions[0].optionName, "FX, 2 pages/sheet");
  EXPECT_EQ(printSettings.formfeeds, StartNewColumn);
}

TEST_F(ConfigurationFile, AShortFileIsTakenAsFarAsItReaches) {
  std::strcpy(printOptions[0].optionName, "Zero");
  std::strcpy(printOptions[1].optionName, "One");
  printOptions[1].sheetLength = 500;
  std::string image = imageText(configurationImage(1, 1));
  dir.write("VELLIP.CFG", image.substr(0, 6 + 268 + 40));  // record 1 ends inside its printer name
  printOptions = BuiltInOptions;
  printSettings.columnDivider = 3;
  LoadResult result = readConfiguration(dir / "VELLIP.CFG");
  EXPECT_EQ(result.error, "");
  EXPECT_FALSE(result.valuesReplaced);
  EXPECT_STREQ(printOptions[0].optionName, "Zero");
  EXPECT_STREQ(printOptions[1].optionName, "One");
  EXPECT_EQ(printOptions[1].sheetLength, BuiltInOptions[1].sheetLength);
  EXPECT_EQ(printSettings.columnDivider, 3);
}

TEST_F(ConfigurationFile, ValuesOutOfRangeAreReplacedByBuiltInOnesAndReportedOnce) {
  ConfigurationImage image = configurationImage(1, 1);
  auto set16 = [&](std::size_t at, std::int16_t v) {
    image[at] = static_cast<std::uint8_t>(v);
    image[at + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
  };
  set16(6 + 268 * 3 + 68, 5);                       // columnsChoice of option 3
  std::memset(&image[6 + 268 * 4], 'x', 33);        // option 4's name without terminator
  std::memset(&image[6 + 268 * 4 + 205], 'y', 21);  // and its reset codes
  auto set32 = [&](std::size_t at, std::int32_t v) {
    set16(at, static_cast<std::int16_t>(v));
    set16(at + 2, static_cast<std::int16_t>(v >> 16));
  };
  set32(6 + 268 * 5 + 70, 0);     // option 5's gutter
  set32(6 + 268 * 2 + 70, -2);    // option 2's gutter
  set32(6 + 268 * 1 + 74, 41);    // option 1's vertical gap, with four columns
  set32(6 + 268 * 6 + 64, 2000);  // option 6: MaxChars too large
  set32(6 + 268 * 7 + 64, 1200);  // option 7: columns of 1200 lines
  set32(6 + 268 * 7 + 60, 22);    // two columns of 10: 24000 chars, yet too high
  set32(6 + 268 * 0 + 74, 41);    // option 0's gap: unused with two columns
  set32(6 + 268 * 8 + 70, 40);    // option 8's gutter 40 passes
  set16(2686, 12);                // optionNumber
  set16(2688, 3);                 // startFiles
  set16(2692, 2);                 // splitLongLines
  set16(2700, -1);                // columnDivider
  set16(2698, 1);                 // pauseBetweenSheets, in range
  dir.write("VELLIP.CFG", imageText(image));
  std::string said = loadTyping("\n");
  EXPECT_EQ(said, dir.path() +
                      "VELLIP.CFG holds values out of range; built-in values replace them.\n"
                      "Press ENTER to continue.\n");
  for (int n : {1, 2, 3, 5, 6, 7}) {
    EXPECT_EQ(encodePrintOption(printOptions[n]), encodePrintOption(BuiltInOptions[n])) << n;
  }
  EXPECT_EQ(printOptions[0].verticalGap, 41);
  EXPECT_EQ(printOptions[8].gutterWidth, 40);
  EXPECT_STREQ(printOptions[4].optionName, "FX, 3 narrow columns");
  EXPECT_STREQ(printOptions[4].resetCodes, "\\027@");
  EXPECT_EQ(printSettings.optionNumber, 0);
  EXPECT_EQ(printSettings.startFiles, Continuous);
  EXPECT_EQ(printSettings.splitLongLines, 1);
  EXPECT_EQ(printSettings.columnDivider, 0);
  EXPECT_EQ(printSettings.pauseBetweenSheets, 1);
}

TEST_F(ConfigurationFile, TheUsersFileComesFirstThenTheSharedOneAndSavesGoToTheUsers) {
  TempDir shared;
  const std::string user = dir / "home/.config/vellip/VELLIP.CFG";
  const ConfigurationPlaces places{{user, shared / "VELLIP.CFG"}, user};
  printSettings.sheetHeadings = 0;
  shared.write("VELLIP.CFG", imageText(configurationImage(0, 1)));
  chmod((shared / "VELLIP.CFG").c_str(), 0444);  // shared defaults may well be read-only
  printSettings = initialPrintSettings();
  EXPECT_EQ(loadTyping("", places), "");
  EXPECT_EQ(printSettings.sheetHeadings, 0);

  printSettings.columnDivider = 7;
  saveSettingsRequest = 1;
  EXPECT_EQ(writeConfiguration(configurationPath()), "Saved in " + user);
  struct stat st {};
  ASSERT_EQ(stat((dir / "home/.config/vellip").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((dir / "home/.config").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The next start finds the user's file, read-only or not, before the shared one.
  chmod(user.c_str(), 0444);
  printSettings = initialPrintSettings();
  EXPECT_EQ(loadTyping("", places), "");
  EXPECT_EQ(printSettings.columnDivider, 7);
  EXPECT_EQ(printSettings.sheetHeadings, 0);
}

TEST_F(ConfigurationFile, AMissingNamedFileBringsTheQuestionUntilADirectoryHoldsAWritableOne) {
  TempDir readOnly, other;
  printSettings.sheetHeadings = 0;
  other.write("VELLIP.CFG", imageText(configurationImage(0, 1)));
  readOnly.write("VELLIP.CFG", "");
  chmod((readOnly / "VELLIP.CFG").c_str(), 0444);  // read-only counts as absent, root or not
  printSettings = initialPrintSettings();

  std::string typed = other.path();
  typed.pop_back();  // typed without its slash; the loader adds one
  const std::string user = dir / "user/VELLIP.CFG";
  std::string said =
      loadTyping("/no/such/place\n" + readOnly.path() + "\n" + typed + "\n", {{user}, user, true});
  const std::string question = " not found.\nEnter another path, or press ENTER to use built-in defaults:\n";
  EXPECT_EQ(said, "\n\n" + user + question + "\n\n/no/such/place/VELLIP.CFG" + question + "\n\n" +
                      readOnly.path() + "/VELLIP.CFG" + question);
  EXPECT_EQ(configurationPath(), other / "VELLIP.CFG") << "later saves go to the file found";
  EXPECT_EQ(printSettings.sheetHeadings, 0);
}

TEST_F(ConfigurationFile, WithoutAnyFileTheBuiltInValuesStandWithoutAQuestion) {
  const std::string user = dir / "user/VELLIP.CFG";
  EXPECT_EQ(loadTyping("/somewhere\n", {{user, dir / "shared/VELLIP.CFG"}, user}), "");
  EXPECT_EQ(configurationPath(), user) << "the first save creates the user's file";
  EXPECT_STREQ(printSettings.outputPath, "PRN");
}

TEST_F(ConfigurationFile, TheQuestionShowsControlBytesInTheNameAsMessagesDo) {
  const std::string named = dir / "\x1B]0;title\x07\x1B[2J.cfg";
  EXPECT_EQ(loadTyping("\n", {{named}, named, true}),
            "\n\n" + dir.path() +
                "^[]0;title^G^[[2J.cfg not found.\n"
                "Enter another path, or press ENTER to use built-in defaults:\n");
}

TEST_F(ConfigurationFile, EnterOrTheEndOfInputAtThePromptKeepsTheBuiltInValues) {
  for (const char* typed : {"\n", ""}) {
    configurationFile = "elsewhere";
    loadTyping(typed, {{dir / "VELLIP.CFG"}, dir / "VELLIP.CFG", true});
    EXPECT_EQ(configurationPath(), dir / "VELLIP.CFG") << "saves still go to the user's file";
    EXPECT_STREQ(printSettings.outputPath, "PRN");
  }
}

TEST_F(ConfigurationFile, AFileThatCannotBeReadIsReportedAndChangesNothing) {
  dir.makeDirectory("VELLIP.CFG");
  std::string said = loadTyping("\n");
  EXPECT_EQ(said, "Cannot read " + dir.path() +
                      "VELLIP.CFG: Is a directory; the built-in values are used.\n"
                      "Press ENTER to continue.\n");
  EXPECT_EQ(printSettings.optionNumber, 0);
  EXPECT_STREQ(printOptions[0].optionName, "FX, 2 pages/sheet");
}

TEST_F(ConfigurationFile, AFailedSaveKeepsItsRequestForTheNextSave) {
  std::string path = dir.write("VELLIP.CFG", imageText(configurationImage(0, 0)));
  chmod(path.c_str(), 0444);
  saveSettingsRequest = 1;
  printSettings.printBlankLines = 0;
  EXPECT_EQ(writeConfiguration(configurationPath()), "Cannot create " + path);
  EXPECT_EQ(saveSettingsRequest, 1);
  EXPECT_EQ(at16(readFile(path), 4), 0);  // the read-only file is untouched, also for root

  chmod(path.c_str(), 0644);
  saveOptionsRequest = 1;
  EXPECT_EQ(writeConfiguration(configurationPath()), "Saved in " + path);
  std::string file = readFile(path);
  EXPECT_EQ(at16(file, 2), 1);
  EXPECT_EQ(at16(file, 4), 1);
  EXPECT_EQ(at16(file, 2694), 0);

  dir.write("a-file", "");
  configurationFile = dir / "a-file/VELLIP.CFG";  // its directory cannot be made
  saveSettingsRequest = 1;
  EXPECT_EQ(writeConfiguration(configurationPath()), "Cannot create " + dir.path() + "a-file/VELLIP.CFG");
}

TEST_F(ConfigurationFile, SavingIntoAShortFileFillsWhatItLacksFromMemory) {
  std::string path = dir.write("VELLIP.CFG", std::string("\x1e\x00\x00\x00\x00\x00", 6));
  std::strcpy(printOptions[2].optionName, "Shown now");
  saveSettingsRequest = 1;
  writeConfiguration(configurationPath());
  std::string file = readFile(path);
  ASSERT_EQ(file.size(), ConfigurationFileSize + ListingBlockSize);
  EXPECT_EQ(at16(file, 2), 0);
  EXPECT_EQ(at16(file, 4), 1);
  EXPECT_EQ(file.substr(6 + 268 * 2, 9), "Shown now");  // no hole of zeros behind a kept flag
}

void setListing(std::int16_t numbers, std::int16_t mark, std::int16_t split, std::int16_t tabs,
                std::int16_t looks) {
  printSettings.lineNumbers = numbers;
  printSettings.wrapMark = mark;
  printSettings.splitAt = split;
  printSettings.tabWidth = tabs;
  printSettings.terminalLooks = looks;
}

// Version 2 adds the highlighting, the language (a text: its byte count, then its bytes), the
// contents, the sheet count, the date format, the files' labels and the heading's and footer's
// formats after the fields of version 1, which stand where they stood, so that a reader of
// version 1 takes them.
TEST_F(ConfigurationFile, TheListingBlockFollowsTheLayoutAndIsReadBack) {
  setListing(1, MarkNever, AtWords, 4, 0);
  printSettings.highlight = ColourHighlight;
  std::strcpy(printSettings.language, "Objective-C++");
  printSettings.contents = 1;
  printSettings.sheetCount = 1;
  printSettings.dateFormat = IsoDates;
  printSettings.fileLabels = LabelsOff;
  std::strcpy(printSettings.headingFormat, "%N %s");
  saveSettingsRequest = 1;
  writeConfiguration(configurationPath());
  const std::string file = readFile(dir / "VELLIP.CFG");
  ASSERT_EQ(file.size(), ConfigurationFileSize + ListingBlockSize + 13 + 5);
  EXPECT_EQ(file.substr(0, 2702), imageText(configurationImage(0, 1)));  // what a reader of the layout reads
  EXPECT_EQ(file.substr(2702, 4), "VLST");
  const std::int16_t block[] = {ListingVersion, 44, 1, MarkNever, AtWords, 4, 0, ColourHighlight, 13};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(at16(file, 2706 + 2 * k), block[k]) << k;
  EXPECT_EQ(file.substr(2724, 13), "Objective-C++");
  const std::int16_t after[] = {1, 1, IsoDates, LabelsOff, 5};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(at16(file, 2737 + 2 * k), after[k]) << k;
  EXPECT_EQ(file.substr(2747, 5), "%N %s");
  EXPECT_EQ(at16(file, 2752), 0);  // no footer

  printSettings = initialPrintSettings();
  LoadResult result = readConfiguration(dir / "VELLIP.CFG");
  EXPECT_FALSE(result.valuesReplaced || result.listingCut);
  EXPECT_EQ(printSettings.lineNumbers, 1);
  EXPECT_EQ(printSettings.wrapMark, MarkNever);
  EXPECT_EQ(printSettings.splitAt, AtWords);
  EXPECT_EQ(printSettings.tabWidth, 4);
  EXPECT_EQ(printSettings.terminalLooks, 0);
  EXPECT_EQ(printSettings.highlight, ColourHighlight);
  EXPECT_STREQ(printSettings.language, "Objective-C++");
  EXPECT_EQ(printSettings.contents, 1);
  EXPECT_EQ(printSettings.sheetCount, 1);
  EXPECT_EQ(printSettings.dateFormat, IsoDates);
  EXPECT_EQ(printSettings.fileLabels, LabelsOff);
  EXPECT_STREQ(printSettings.headingFormat, "%N %s");
  EXPECT_STREQ(printSettings.footerFormat, "");

  // A save of the options alone keeps the block as it is.
  setListing(0, MarkAlways, AtWidth, 8, 1);
  saveOptionsRequest = 1;
  writeConfiguration(configurationPath());
  EXPECT_EQ(readFile(dir / "VELLIP.CFG").substr(2702), file.substr(2702));
}

TEST_F(ConfigurationFile, AFileOfTheLayoutAloneLoadsAndGetsTheBlockWithItsSettings) {
  setListing(1, MarkAlways, AtWords, 2, 0);
  const std::string path = dir.write("VELLIP.CFG", imageText(configurationImage(1, 1)));
  LoadResult result = readConfiguration(path);
  EXPECT_TRUE(result.error.empty() && !result.valuesReplaced && !result.listingCut);
  EXPECT_EQ(printSettings.tabWidth, 2);  // nothing stored: the values stay as they were
  saveOptionsRequest = 1;
  writeConfiguration(path);
  EXPECT_EQ(readFile(path).size(), 2702u);  // the options alone add no block
  saveSettingsRequest = 1;
  writeConfiguration(path);
  EXPECT_EQ(readFile(path).size(), ConfigurationFileSize + ListingBlockSize);
}

TEST_F(ConfigurationFile, ALaterVersionsFieldsAreKeptAndACutBlockFallsBackToTheBuiltInValues) {
  // Version 2's fields, then "more" of version 3.
  std::string later = imageText(configurationImage(1, 1)) + "VLST" + std::string("\x03\x00\x21\x00", 4) +
                      std::string("\x01\x00\x02\x00\x01\x00\x03\x00\x00\x00\x01\x00\x03\x00", 14) + "C++" +
                      std::string(12, '\0') + "more";
  const std::string path = dir.write("VELLIP.CFG", later);
  EXPECT_FALSE(readConfiguration(path).listingCut);
  EXPECT_EQ(printSettings.wrapMark, MarkNever);
  EXPECT_EQ(printSettings.tabWidth, 3);
  EXPECT_STREQ(printSettings.language, "C++");
  printSettings.tabWidth = 5;
  std::strcpy(printSettings.language, "Go");
  saveSettingsRequest = 1;
  writeConfiguration(path);
  const std::string saved = readFile(path);
  EXPECT_EQ(at16(saved, 2706), 3);   // the later version
  EXPECT_EQ(at16(saved, 2708), 32);  // and its length, with the shorter language
  EXPECT_EQ(at16(saved, 2716), 5);
  EXPECT_EQ(saved.substr(2722), std::string("\x02\x00", 2) + "Go" + std::string(12, '\0') + "more");

  // A block of version 1 leaves the fields it does not hold as they were.
  dir.write("VELLIP.CFG",
            later.substr(0, 2706) + std::string("\x01\x00\x0a\x00", 4) + later.substr(2710, 10));
  printSettings.highlight = MonoHighlight;
  EXPECT_FALSE(readConfiguration(path).listingCut);
  EXPECT_EQ(printSettings.highlight, MonoHighlight);
  EXPECT_STREQ(printSettings.language, "Go");

  setListing(1, MarkAlways, AtWords, 2, 0);
  printSettings.columnDivider = 3;
  std::strcpy(printSettings.language, "Go");
  dir.write("VELLIP.CFG", later.substr(0, 2714));  // the block ends after two of its values
  LoadResult cut = readConfiguration(path);
  EXPECT_TRUE(cut.listingCut);
  const PrintSettings initial = initialPrintSettings();
  EXPECT_EQ(printSettings.lineNumbers, initial.lineNumbers);
  EXPECT_EQ(printSettings.wrapMark, initial.wrapMark);
  EXPECT_EQ(printSettings.tabWidth, initial.tabWidth);
  EXPECT_STREQ(printSettings.language, "");
  EXPECT_EQ(printSettings.columnDivider, initial.columnDivider);  // the layout's settings are read
  EXPECT_EQ(listingCutWarning(path),
            path + " ends within its listing settings; their built-in values are used.");

  dir.write("VELLIP.CFG", later.substr(0, 2716) + std::string("\x28\x00", 2) + later.substr(2718));
  EXPECT_TRUE(readConfiguration(path).valuesReplaced);  // a tab width of 40
  EXPECT_EQ(printSettings.tabWidth, 8);
}

// Whatever follows the layout, a save of the settings leaves a listing block that loads back as
// saved, without a warning, and keeps what a block of a later version holds beyond ours.
TEST_F(ConfigurationFile, ASaveOverADamagedListingBlockLoadsBackAsSaved) {
  const std::string layout = imageText(configurationImage(1, 1));
  const std::string fields("\x01\x00\x02\x00\x01\x00\x03\x00\x00\x00", 10);
  const std::string tail(0x10000 - fields.size(), 'x');  // 64 KiB after a block's header
  const struct {
    const char* form;
    std::string after;  // the bytes after the layout
    std::string kept;   // what the saved file holds after our block's values
  } cases[] = {
      {"a length of 65,535 with fewer bytes", "VLST" + std::string("\x01\x00\xff\xff", 4) + fields, ""},
      {"a cut tag of one byte", "V", ""},
      {"a cut tag of two bytes", "VL", ""},
      {"a cut tag of three bytes", "VLS", ""},
      {"a cut header", "VLST" + std::string("\x01\x00", 2), ""},
      {"bytes that are no block", "VLSX and more", "VLSX and more"},
      {"a block and its tail: 64 KiB", "VLST" + std::string("\x01\x00\x0a\x00", 4) + fields + tail, tail},
      {"64 KiB that are no block", fields + tail, fields + tail},
      {"a block shorter than ours", "VLST" + std::string("\x01\x00\x02\x00\x01\x00", 6) + "rest", "rest"},
      {"a later version, then a tail",
       "VLST" + std::string("\x03\x00\x1c\x00", 4) + fields + std::string(16, '\0') + "LV" + tail,
       "LV" + tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    const std::string path = dir.write("VELLIP.CFG", layout + c.after);
    printSettings = initialPrintSettings();
    setListing(1, MarkNever, AtWords, 5, 0);
    saveSettingsRequest = 1;
    EXPECT_EQ(writeConfiguration(path), "Saved in " + path);
    const std::string saved = readFile(path);
    EXPECT_EQ(saved.substr(std::min(saved.size(), 2702 + ListingBlockSize)), c.kept);

    printSettings = initialPrintSettings();
    const LoadResult result = readConfiguration(path);
    EXPECT_TRUE(result.error.empty() && !result.valuesReplaced && !result.listingCut);
    EXPECT_EQ(printSettings.lineNumbers, 1);
    EXPECT_EQ(printSettings.wrapMark, MarkNever);
    EXPECT_EQ(printSettings.splitAt, AtWords);
    EXPECT_EQ(printSettings.tabWidth, 5);
    EXPECT_EQ(printSettings.terminalLooks, 0);
  }
}

TEST_F(ConfigurationFile, ASaveKeepsEveryOtherByteAndThePermissionBits) {
  std::string path = dir.write("VELLIP.CFG", imageText(configurationImage(1, 0)) + "trailing bytes");
  chmod(path.c_str(), 0640);
  const std::string before = readFile(path);
  printSettings.columnDivider = 7;
  saveSettingsRequest = 1;
  EXPECT_EQ(writeConfiguration(path), "Saved in " + path);
  const std::string after = readFile(path);
  EXPECT_EQ(after.substr(0, 4), before.substr(0, 4));
  EXPECT_EQ(at16(after, 4), 1);
  EXPECT_EQ(after.substr(6, 2680), before.substr(6, 2680));
  EXPECT_EQ(at16(after, 2700), 7);
  EXPECT_EQ(after.substr(2702, 4), "VLST");  // the listing block where a reader looks for it
  EXPECT_EQ(after.substr(2702 + ListingBlockSize), "trailing bytes");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A file-size limit (or a full disk) stops the writing part-way: the old file stays whole.
TEST_F(ConfigurationFile, ASaveThatCannotBeWrittenWholeLeavesTheOldFile) {
  std::string path = dir.write("VELLIP.CFG", imageText(configurationImage(0, 1)));
  const std::string before = readFile(path);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const rlimit small{1000, saved.rlim_max};  // the hard limit kept, so that the old one comes back
  std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  std::strcpy(printOptions[0].optionName, "Changed");  // within the limit's first bytes
  saveOptionsRequest = 1;
  const std::string said = writeConfiguration(path);
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(said, "Cannot write " + path);
  EXPECT_EQ(saveOptionsRequest, 1);
  EXPECT_EQ(readFile(path), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // nothing left behind
}

// A link planted where the file is looked for is never written through, and a FIFO, a device or
// a directory there is never opened: loading would wait for a writer.
TEST_F(ConfigurationFile, LinksAndSpecialFilesAreNeverWrittenOrWaitedOn) {
  std::string target = dir.write("elsewhere", "someone else's file");
  std::string path = dir / "VELLIP.CFG";
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  saveSettingsRequest = 1;
  EXPECT_EQ(writeConfiguration(path), "Cannot create " + path);
  EXPECT_EQ(readFile(target), "someone else's file");
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(symlink((dir / "nowhere").c_str(), path.c_str()), 0);  // a dangling link
  EXPECT_EQ(writeConfiguration(path), "Cannot create " + path);
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));

  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  printSettings.columnDivider = 5;
  LoadResult result = readConfiguration(path);
  EXPECT_EQ(result.error, "Cannot read " + path + ": Not a regular file");
  EXPECT_EQ(printSettings.columnDivider, 5);
  EXPECT_EQ(writeConfiguration(path), "Cannot create " + path);
  EXPECT_EQ(readConfiguration("/dev/zero").error, "Cannot read /dev/zero: Not a regular file");
}

TEST_F(ConfigurationFile, ALongPathIsCutFromTheLeftToFitTheAlertRow) {
  configurationFile =
      dir.makeDirectory("a-directory-with-a-long-name/and-another-one-below-it") + "/VELLIP.CFG";
  saveSettingsRequest = 1;
  testing::ScriptedScreen screen({testing::check([] {
                                    const std::string row = textScreen().rowText(24);
                                    EXPECT_EQ(row.substr(0, 17), "Hey! Saved in ...");
                                    EXPECT_EQ(row.substr(54), "  Press a key to continue.");
                                    EXPECT_EQ(row.substr(41, 13), "it/VELLIP.CFG");
                                  }),
                                  testing::key("Enter")});
  saveConfiguration();
  EXPECT_TRUE(screen.backend.finished());
  EXPECT_EQ(readFile(configurationFile).size(), ConfigurationFileSize + ListingBlockSize);
}

// Another program's lock on the file (or on its directory, while there is no file yet), held
// here through a descriptor of the test's own.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
  }
  ~HeldLock() { ::close(fd_); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

std::size_t openDescriptors() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// A save waits for another program's lock a bounded number of looks, and then leaves the file
// and its request as they were; reading the file never waits for the lock.
TEST_F(ConfigurationFile, ASaveGivesUpOnAFileThatAnotherProgramHoldsLocked) {
  const std::string path = dir / "VELLIP.CFG";
  for (bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "the file locked" : "no file yet: its directory locked");
    std::filesystem::remove(path);
    if (exists) dir.write("VELLIP.CFG", imageText(configurationImage(0, 0)));
    const std::string before = readFile(path);
    {
      HeldLock held(exists ? path : dir.path());
      EXPECT_EQ(readConfiguration(path).error.empty(), exists);  // a read does not wait for the lock
      printSettings.columnDivider = 7;
      saveSettingsRequest = 1;
      EXPECT_EQ(writeConfiguration(path, {3, std::chrono::milliseconds(0)}), FileInUseMessage);
      EXPECT_EQ(saveSettingsRequest, 1);
      EXPECT_EQ(readFile(path), before);
      EXPECT_EQ(std::filesystem::exists(path), exists);
    }
    EXPECT_EQ(writeConfiguration(path, {3, std::chrono::milliseconds(0)}), "Saved in " + path);
  }
}

// While it waits, F2 gives the save up at once and a stop signal ends the program, the lock's
// descriptor closed on the way. Without either, a thousand looks without a wait would fail the
// scripted session.
TEST_F(ConfigurationFile, F2OrAStopSignalEndsTheWaitForALockedFile) {
  const std::string path = dir.write("VELLIP.CFG", imageText(configurationImage(0, 0)));
  const HeldLock held(path);
  constexpr LockWait Endless{1 << 30, std::chrono::milliseconds(0)};
  saveSettingsRequest = 1;
  {
    testing::ScriptedScreen screen({});
    inputDevices().keyboard.assign({'x', 0, static_cast<std::uint8_t>(-keys::F2)});
    EXPECT_EQ(writeConfiguration(path, Endless), FileInUseMessage);
  }
  testing::ScriptedScreen screen({});
  screen.backend.endAtLook = 128 + SIGTERM;
  const std::size_t descriptors = openDescriptors();
  try {
    writeConfiguration(path, Endless);
    ADD_FAILURE() << "the save went on after the stop signal";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 128 + SIGTERM);
  }
  EXPECT_EQ(openDescriptors(), descriptors);
  EXPECT_EQ(at16(readFile(path), 4), 0);
}

// The user is told with an alert that keeps off the key bar, and the form goes on after a key.
TEST_F(ConfigurationFile, TheAlertOfALockedFileSaysNothingWasSaved) {
  const HeldLock held(dir.write("VELLIP.CFG", imageText(configurationImage(0, 0))));
  saveSettingsRequest = 1;
  testing::ScriptedScreen screen(
      {testing::check([] {
         std::string shown = textScreen().rowText(23) + textScreen().rowText(24);
         auto blanks =
             std::unique(shown.begin(), shown.end(), [](char a, char b) { return a == ' ' && b == ' '; });
         shown.erase(blanks, shown.end());
         EXPECT_NE(shown.find(std::string("Hey! ") + FileInUseMessage), std::string::npos) << shown;
         EXPECT_EQ(textScreen().rowText(25), std::string(80, ' '));
       }),
       testing::key("Enter")});
  saveConfiguration({1, std::chrono::milliseconds(0)});
  EXPECT_TRUE(screen.backend.finished());
  EXPECT_EQ(saveSettingsRequest, 1);
}

// Two programs that save at once, one its options, the other its settings: each save reads the
// file, changes its part and renames the new file over it while it holds the user's file (or its
// directory, while there is no file), so that neither change is lost.
TEST_F(ConfigurationFile, SavesAtTheSameTimeFromTwoProgramsKeepBothChanges) {
  saveSettingsRequest = 1;
  writeConfiguration(configurationPath());
  const std::string base = readFile(dir / "VELLIP.CFG");
  constexpr int Trials = 40;
  int lost = 0;
  for (int trial = 0; trial < Trials; ++trial) {
    // Every other trial both find no file yet, and one of them makes it.
    if (trial % 2 == 0) {
      dir.write("VELLIP.CFG", base);
    } else {
      std::filesystem::remove(dir / "VELLIP.CFG");
    }
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t savers[2];
    for (int part = 0; part < 2; ++part) {
      savers[part] = fork();
      if (savers[part] == 0) {
        ::close(start[1]);
        char go;
        (void)!read(start[0], &go, 1);  // both start when the pipe closes
        if (part == 0) {
          std::strcpy(printOptions[7].optionName, "Mine");
          saveOptionsRequest = 1;
        } else {
          printSettings.columnDivider = 5;
          saveSettingsRequest = 1;
        }
        _exit(writeConfiguration(configurationPath()).starts_with("Saved in ") ? 0 : 1);
      }
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t saver : savers) {
      int status = 0;
      ASSERT_EQ(waitpid(saver, &status, 0), saver);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string after = readFile(dir / "VELLIP.CFG");
    ASSERT_EQ(after.size(), ConfigurationFileSize + ListingBlockSize);
    bool options = after.substr(6 + 268 * 7, 5) == std::string("Mine\0", 5);
    bool settings = at16(after, 2686 + 2 * 7) == 5;
    if (!options || !settings) ++lost;
  }
  EXPECT_EQ(lost, 0) << "of " << Trials << " trials";
}

}  // namespace
}  // namespace vellip

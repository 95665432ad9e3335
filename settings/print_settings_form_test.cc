/*
 * Plays scripted keys on the print settings form and checks what the text screen shows, which
 * settings result and whether the form ends accepted or quit. A test fills the global settings,
 * then hands run() a script whose check steps look at the screen between two keys. The form's
 * table, the settings and the options are globals that outlive a run, so they are set back before
 * every test and before each case of a loop. The tests work inside a temporary directory, where
 * the relative names of the file list find their files.
 */
#include "settings/print_settings_form.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "forms/form_editor.h"
#include "forms/text_screen.h"
#include "platform/files.h"
#include "records/configuration_file.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "testing/form_table_check.h"
#include "testing/scripted_backend.h"
#include "testing/temp_dir.h"

namespace vellip {
namespace {

using namespace vellip::testing;

std::string row(int r) {
  return textScreen().rowText(r);
}
// On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is the empty
// string that the tests compare with when no message is due.
std::string message() {
  std::string text = row(24);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}
// The current field is drawn black on white.
bool isCurrent(int field) {
  const FormField& f = PrintSettingsForm[field];
  return textScreen().cell(f.row, f.valueColumn).background == 7;
}

// A session on the print settings form in a directory holding a.txt and b.txt.
class SettingsForm : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    dir.write("a.txt", "a\n");
    dir.write("b.txt", "b\n");
    dir.write("r\xC3\xA9sum\xC3\xA9.txt", "r\n");
    here = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
  }
  void TearDown() override {
    // Goes back first, so that the temporary directory is no longer the working directory when its
    // TempDir is destroyed after TearDown.
    ASSERT_EQ(chdir(here), 0);
    std::free(here);
  }
  // Also called between the cases of a loop, each of which must start from the same state.
  // moreFiles is not named here: a test that fills it empties it again itself.
  static void reset() {
    printSettings = initialPrintSettings();
    printOptions = BuiltInOptions;
    fillOptionChoices();
    // A run shows these fields by setting the flag in the form's table, where it would stay set
    // for the next run: further file lines, File, Overwrite and Start files.
    for (int f : {1, 2, 4, 5, 7}) PrintSettingsForm[f].visible = 0;
  }
  // Returns how the form ended, FormAccepted or FormQuit; a script therefore needs a last key that
  // leaves the form.
  int run(Script script) {
    ScriptedScreen screen(std::move(script));
    int result =
        runForm(PrintSettingsForm, PrintSettingsFieldCount, PrintSettingsKeys, drawPrintSettingsScreen);
    // A form that ends too early would leave later checks unplayed, and without this line the test
    // would pass all the same.
    EXPECT_TRUE(screen.backend.finished());
    bells = screen.backend.bells;
    return result;
  }
  void list(const char* names) { std::strcpy(printSettings.fileLines[0], names); }
  void sendToFile(const std::string& path) {
    printSettings.sendTo = File;
    std::strcpy(printSettings.outputPath, path.c_str());
  }
  TempDir dir;
  char* here = nullptr;
  int bells = 0;
};

TEST_F(SettingsForm, TableKeepsThePromisesOfAForm) {
  EXPECT_EQ(formTableProblems(PrintSettingsForm, PrintSettingsFieldCount, PrintSettingsKeys),
            std::vector<std::string>{});
}

TEST_F(SettingsForm, FirstScreenShowsTheInitialSettings) {
  run({check([] {
         EXPECT_EQ(rowPart(1, 33, 12), "─VELLIP 3.1─");
         EXPECT_EQ(rowPart(2, 1, 6), "Print ");
         EXPECT_EQ(rowPart(5, 1, 15), "Send to Printer");
         EXPECT_EQ(rowPart(6, 1, 20), std::string(20, ' '));  // no output path while printing
         EXPECT_EQ(rowPart(7, 70, 8), "Sheet xx");
         EXPECT_EQ(rowPart(8, 1, 24), "Option FX, 2 pages/sheet");
         EXPECT_EQ(rowPart(10, 1, 20), std::string(20, ' '));  // Start files hidden
         EXPECT_EQ(rowPart(13, 32, 17), "First sheet 1    ");
         EXPECT_EQ(rowPart(14, 32, 17), "Last sheet  99999");
         EXPECT_EQ(rowPart(6, 63, 16), "╔" + repeated(14, "═") + "╗");
         EXPECT_EQ(row(25),
                   "F1 Help F2 Quit F3 View F4 Listings F5 Save F6 Options F9 Shell F10 PrintFiles  ");
         EXPECT_TRUE(isCurrent(0));
       }),
       key("F2")});
}

// Names beyond the three lines are counted beside Send to; emptying the lines drops them too.
TEST_F(SettingsForm, NamesBeyondTheLinesAreCountedAndGoWithTheLines) {
  list("a.txt");
  moreFiles = {"b.txt", "a.txt"};
  run({check([] {
         EXPECT_EQ(rowPart(5, 1, 50), "Send to Printer     and 2 more files              ");
         EXPECT_EQ(rowPart(5, 71, 8), "Epson FX");
       }),
       key("C-Y"), key("Tab"), check([] {
         EXPECT_EQ(rowPart(5, 21, 30), std::string(30, ' '));
         EXPECT_TRUE(moreFiles.empty());
       }),
       key("F2")});
  // The name on the line exists, so the complaint at F10 can only come from the name beyond the
  // lines.
  moreFiles = {"gone.txt"};
  list("a.txt");
  run({key("F10"), check([] { EXPECT_EQ(message(), "Hey! Can't find file gone.txt"); }), key("F2")});
  moreFiles.clear();
}

// A quoted name holds its blanks: the check, F3 and F10 take it as one file, with the names
// beyond the lines; lines that were empty from the start keep those names.
TEST_F(SettingsForm, AQuotedNameWithABlankIsOneFile) {
  dir.write("my notes.txt", "n\n");
  // A SheetViewer is a plain function pointer, so its lambda can capture nothing and needs a
  // static to write to.
  static std::vector<std::string> viewed;
  sheetViewer = [](const std::vector<std::string>& files) {
    viewed = files;
    // The answer says that the user did not ask to print, so the form stays open for F10.
    return false;
  };
  list("\"my notes.txt\" a.txt");
  // This name holds a comma and a blank, which divide names on the lines; a name in moreFiles is
  // taken whole and needs no quotes.
  moreFiles = {"b, c.txt"};
  dir.write("b, c.txt", "b\n");
  EXPECT_EQ(run({key("Tab"), check([] {
                   EXPECT_EQ(message(), "");
                   EXPECT_EQ(PrintSettingsForm[7].visible, 1);  // Start files: more than one file
                 }),
                 key("F3"), key("F10")}),
            FormAccepted);
  EXPECT_EQ(viewed, (std::vector<std::string>{"my notes.txt", "a.txt", "b, c.txt"}));
  EXPECT_EQ(checkedFileList().files, viewed);  // what F10 hands to the run

  reset();
  moreFiles = {"my notes.txt", "a.txt"};
  EXPECT_EQ(run({key("Tab"), check([] {
                   EXPECT_EQ(message(), "");
                   EXPECT_EQ(rowPart(5, 21, 30), "and 2 more files              ");
                 }),
                 key("F10")}),
            FormAccepted);
  EXPECT_EQ(moreFiles, (std::vector<std::string>{"my notes.txt", "a.txt"}));
  moreFiles.clear();
}

TEST_F(SettingsForm, TheTwentyFirstCharacterShowsTheNextLine) {
  run({text(std::string(20, 'x')), check([] { EXPECT_EQ(PrintSettingsForm[1].visible, 0); }), text("y"),
       check([] { EXPECT_EQ(PrintSettingsForm[1].visible, 1); }), key("C-Y"), key("Tab"),
       check([] { EXPECT_EQ(PrintSettingsForm[1].visible, 1); }), key("F2")});
}

// A name typed in any script names the file on disk; the next line shows after twenty cells.
TEST_F(SettingsForm, ATypedNameFindsTheFileItNames) {
  dir.write("日本.txt", "j\n");
  dir.write("кириллица.txt", "k\n");
  // The text is 20 characters but 22 cells, since 日 and 本 take two cells each: 8 for the first
  // name, 1 for the blank and 13 for the second. Counting characters would leave field 1 hidden.
  run({text("日本.txt кириллица.txt"), key("Tab"), check([] {
         EXPECT_EQ(rowPart(24, 0, 5), "     ") << "no complaint";
         EXPECT_EQ(rowPart(2, 7, 22), "日本.txt кириллица.txt");
         EXPECT_EQ(PrintSettingsForm[1].visible, 1);
       }),
       key("F2")});
  EXPECT_EQ(matchFileList(fileListTokens()).files, (std::vector<std::string>{"日本.txt", "кириллица.txt"}));
}

TEST_F(SettingsForm, TheFileListCheckNamesWhatItCannotFind) {
  // In these cases a missing first name is told by name on leaving the line, but F10 then answers
  // that there is nothing to print; a missing second name gets the same message both times.
  struct Case {
    const char* names;
    // What the message row says after Tab and after F10; an empty atF10 also means that F10 ends
    // the form as accepted.
    std::string onLeaving, atF10;
    bool startFiles;
  } cases[] = {
      {"", "", "Hey! Don't you want to print anything?", false},
      {"a.txt nothere", "Hey! Can't find file nothere", "Hey! Can't find file nothere", false},
      {"nothere a.txt", "Hey! Can't find file nothere", "Hey! Don't you want to print anything?", false},
      {"a.txt", "", "", false},
      {"*.txt", "", "", true},
      {"a.txt,b.txt", "", "", true},
      {"résumé.txt", "", "", false},
      {"été.txt", "Hey! Can't find file été.txt", "Hey! Don't you want to print anything?", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    reset();
    list(c.names);
    bool accepted = c.atF10.empty();
    Script script = {key("Tab"), check([&] {
                       EXPECT_EQ(message(), c.onLeaving);
                       EXPECT_EQ(PrintSettingsForm[7].visible, c.startFiles);
                     }),
                     key("F10")};
    // A refused F10 leaves the form open on the file list, so F2 has to end it. After an accepted
    // one F2 would stay unplayed and fail the check in run().
    if (!accepted) {
      script.push_back(check([&] {
        EXPECT_EQ(message(), c.atF10);
        EXPECT_TRUE(isCurrent(0));
      }));
      script.push_back(key("F2"));
    }
    EXPECT_EQ(run(script), accepted ? FormAccepted : FormQuit);
  }
}

TEST_F(SettingsForm, PrintingToThePrinterSetsTheOutputToPrn) {
  list("a.txt");
  std::strcpy(printSettings.outputPath, "typed-earlier.prn");
  EXPECT_EQ(run({key("F10")}), FormAccepted);
  EXPECT_STREQ(printSettings.outputPath, "PRN");
}

TEST_F(SettingsForm, TheOutputFileCheckOnlyEverCreatesOrDeletesRegularFiles) {
  std::string fifo = dir / "fifo";
  // Opening a pipe for writing waits for a reader, and there is none here: a check that opened it
  // that way would hang the test.
  mkfifo(fifo.c_str(), 0600);
  struct Case {
    std::string path;
    bool overwrite;
    std::string said;
    // Looked at only when the path is refused, since an accepted F10 ends the form.
    bool overwriteShown;
  } cases[] = {
      {"exists.prn", false, "Hey! File exists.  Change name, or set 'Overwrite' to YES.", true},
      {"exists.prn", true, "", true},
      // A file of text, as `vellip *.txt` with two matches makes the second the output.
      {"notes.txt", false, "Hey! File holds text, which the print would replace; set 'Overwrite' to YES.",
       true},
      {"notes.txt", true, "", true},
      {"doc.pdf", false, "Hey! File exists.  Change name, or set 'Overwrite' to YES.", true},
      {"doc.ps", false, "Hey! File exists.  Change name, or set 'Overwrite' to YES.", true},
      {"empty", false, "Hey! File exists.  Change name, or set 'Overwrite' to YES.", true},
      {"latin1.txt", false, "Hey! File exists.  Change name, or set 'Overwrite' to YES.", true},
      {"readonly.prn", true, "Hey! Can't write to the output file specified.", false},
      {"no/such/dir/out.prn", false, "Hey! Can't create the output file.", false},
      {dir.path(), true, "Hey! Can't create the output file.", false},  // a directory
      {"new.prn", false, "", false},
      {"/dev/null", false, "", false},
      {fifo, false, "", false},
      {"lpt1:", false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    reset();
    list("a.txt");
    dir.write("exists.prn", "\033@old\f");  // a print: the printer's reset, a sheet and its formfeed
    // Text by its content: UTF-8 with a tab, line ends and a formfeed, over 5000 bytes long.
    // latin1.txt is not valid UTF-8 and gets the plain message for an existing file, as do doc.pdf
    // and doc.ps, although both hold readable characters.
    dir.write("notes.txt", "Notes\n\tcaf\u00e9\r\n\f" + std::string(5000, 'x'));
    dir.write("doc.pdf", "%PDF-1.7\n");
    dir.write("doc.ps", "%!PS-Adobe-3.0\n");
    dir.write("empty", "");
    dir.write("latin1.txt", "caf\xE9\n");
    chmod(dir.write("readonly.prn", "keep").c_str(), 0444);
    sendToFile(c.path);
    printSettings.overwrite = c.overwrite;
    bool accepted = c.said.empty();
    Script script = {key("F10")};
    if (!accepted) {
      script.push_back(check([&] {
        EXPECT_EQ(message(), c.said);
        EXPECT_TRUE(isCurrent(4));
        EXPECT_EQ(PrintSettingsForm[5].visible, c.overwriteShown);
      }));
      script.push_back(key("F2"));
    }
    EXPECT_EQ(run(script), accepted ? FormAccepted : FormQuit);
    EXPECT_EQ(readFile(dir / "readonly.prn"), "keep");  // untouched, also by root
    EXPECT_EQ(readFile(dir / "exists.prn"),
              "\033@old\f");  // replaced by the run only, once it has the new one
    EXPECT_EQ(pathKind((dir / "new.prn").c_str()), PathKind::Missing);  // a new file leaves no trace
    struct stat st {};
    // A check that removed the path and made it anew would leave a regular file in place of the
    // device or the pipe.
    EXPECT_TRUE(stat("/dev/null", &st) == 0 && S_ISCHR(st.st_mode));
    EXPECT_TRUE(stat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  }
}

// The output may not be one of the files to print, under any of its names: the check refuses it
// on the File field before anything is created or emptied.
TEST_F(SettingsForm, AnOutputThatIsOneOfTheFilesIsRefusedOnTheFileField) {
  // The link has another name than b.txt, so comparing names would miss that the output is a
  // listed file.
  ASSERT_EQ(symlink("b.txt", (dir / "b-link").c_str()), 0);
  for (const char* output : {"a.txt", "b-link"}) {
    SCOPED_TRACE(output);
    reset();
    // ?.txt matches a.txt and b.txt but not résumé.txt, so b.txt gets on the list by the wildcard
    // alone.
    list("a.txt ?.txt");
    sendToFile(output);
    // With Overwrite on, the refusal cannot come from the question of replacing an existing file.
    printSettings.overwrite = 1;
    EXPECT_EQ(run({key("F10"), check([] {
                     EXPECT_EQ(message(), "Hey! The output file is one of the files to print.");
                     EXPECT_TRUE(isCurrent(4));
                   }),
                   key("F2")}),
              FormQuit);
    EXPECT_EQ(readFile(dir / "a.txt"), "a\n");
    EXPECT_EQ(readFile(dir / "b.txt"), "b\n");
  }
}

TEST_F(SettingsForm, AReversedSheetRangeWarnsButPrints) {
  list("a.txt");
  printSettings.firstSheet = 5;
  printSettings.lastSheet = 3;
  // Tab order: file list, Send to, Option, Formfeeds, Split, Blank lines, Headings, Divider, Sides, First.
  Script script;
  // Nine Tabs lead from the file list to First sheet, which is field 14. One file sent to the
  // printer keeps File, Overwrite and Start files hidden, and Tab passes over hidden fields.
  for (int i = 0; i < 9; ++i) script.push_back(key("Tab"));
  script.push_back(check([] { EXPECT_TRUE(isCurrent(14)); }));
  script.push_back(key("Tab"));
  script.push_back(check([] { EXPECT_EQ(message(), "Hey! First sheet is greater than last sheet."); }));
  script.push_back(key("F10"));
  EXPECT_EQ(run(script), FormAccepted);
  EXPECT_GE(bells, 1);
}

TEST_F(SettingsForm, AnUnusableOptionIsReportedAtOnceAndBlocksPrinting) {
  list("a.txt");
  // The built-in names end at option 5; a name makes option 6 one that Right can reach from there.
  std::strcpy(printOptions[6].optionName, "Tiny");
  printOptions[6].sheetLength = 5;
  printSettings.optionNumber = 5;
  EXPECT_EQ(run({key("Tab"), key("Tab"), key("Right"), check([] {
                   EXPECT_EQ(message(), "Hey! Column length too small.");
                   EXPECT_EQ(rowPart(8, 1, 11), "Option Tiny");
                   EXPECT_EQ(rowPart(12, 51, 12), "   5 lines─┤");
                 }),
                 key("F10"), check([] {
                   EXPECT_EQ(message(), "Hey! Column length too small.");
                   EXPECT_TRUE(isCurrent(6));
                 }),
                 key("Left"), key("F10")}),
            FormAccepted);
  EXPECT_EQ(printSettings.optionNumber, 5);
}

TEST_F(SettingsForm, HeadingsAndDividerShowInTheDiagramAtOnce) {
  Script script;
  for (int i = 0; i < 6; ++i) script.push_back(key("Tab"));
  script.push_back(text("n"));
  script.push_back(check([] { EXPECT_EQ(rowPart(7, 70, 8), "        "); }));
  script.push_back(text("y"));
  script.push_back(check([] { EXPECT_EQ(rowPart(7, 70, 8), "Sheet xx"); }));
  script.push_back(key("Tab"));
  script.push_back(key("Right"));
  script.push_back(check([] { EXPECT_EQ(rowPart(9, 64, 14), "XXXXXX │XXXXXX"); }));
  script.push_back(key("F2"));
  run(script);
  // The form was left with F2, yet the divider stays: the fields write into printSettings itself,
  // and quitting takes nothing back.
  EXPECT_EQ(printSettings.columnDivider, 1);
}

TEST_F(SettingsForm, HelpOfTheCurrentField) {
  // Help does not hold the keys: the next Tab already moves to the next field. Right then turns
  // Send to to File, which brings up the File field that the last Tab reaches.
  run({key("F1"), check([] {
         EXPECT_EQ(rowPart(19, 1, 49), "Enter the files to print, separated by blanks, on");
         EXPECT_EQ(rowPart(20, 1, 47), "up to 3 lines; quote a name that holds a blank:");
         EXPECT_EQ(rowPart(21, 1, 45), "\"my notes.txt\".  Wildcards ('*', '?') are OK.");
       }),
       key("Tab"), key("F1"), check([] {
         EXPECT_EQ(rowPart(19, 1, 48), "'Printer' sends to the print queue chosen on F4.");
         EXPECT_EQ(rowPart(20, 1, 47), "'File' writes any file, or CON (this terminal),");
         EXPECT_EQ(rowPart(21, 1, 49), "NUL (nowhere), COM1 (/dev/ttyS0), LPT1 (printer).");
       }),
       key("Right"), key("Tab"), key("F1"), check([] {
         EXPECT_EQ(rowPart(19, 1, 48), "Enter the output filename; a name ending in .pdf");
         EXPECT_EQ(rowPart(21, 1, 38), "file later with the shell's lp or lpr.");
       }),
       key("F2")});
}

}  // namespace
}  // namespace vellip

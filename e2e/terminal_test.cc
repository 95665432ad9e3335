// The test form on a real terminal: tmux with its own server, keys and X10 mouse reports sent
// in, the screen read back with its colours.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>

#include <signal.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "testing/run_program.h"
#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

namespace vellip {
namespace {

using namespace std::chrono_literals;

using testing::haveTmux;
using testing::leftClick;
using testing::mouseReport;
using testing::shellQuote;
using testing::Tmux;
using testing::waitForFile;

class TerminalForm : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    result = dir / "result";
    tmux.start(std::string(TEST_FORM_BINARY) + " " + result + "; sleep 60");
    ASSERT_TRUE(tmux.waitFor("F10 Accept")) << tmux.screen();
  }
  testing::TempDir dir;
  std::string result;
  Tmux tmux;
};

TEST_F(TerminalForm, KeysClicksAndColoursOnTheTerminal) {
  // Frame glyphs and colours: labels white, values bright white, the current field inverse.
  std::string first = tmux.screen(true);
  EXPECT_NE(first.find("┌───"), std::string::npos);
  EXPECT_NE(first.find("Count \033[97m7"), std::string::npos) << first;
  EXPECT_NE(first.find("\033[30m\033[47mF1"), std::string::npos) << first;
  EXPECT_EQ(tmux.run("display -p '#{cursor_x} #{cursor_y} #{cursor_flag}'"), "7 2 1\n");
  tmux.literal("Zoë");
  tmux.keys("BSpace Left IC");  // é arrives as one character
  tmux.literal("x");
  ASSERT_TRUE(tmux.waitFor("Name \033[30m\033[47mZxo ", true)) << tmux.screen(true);
  EXPECT_TRUE(tmux.waitFor("INS"));
  tmux.keys("IC End BSpace Home Delete");
  ASSERT_TRUE(tmux.waitFor("Name \033[30m\033[47mx ", true)) << tmux.screen(true);
  tmux.keys("C-y F1");
  ASSERT_TRUE(tmux.waitFor("Any text up to 20 characters")) << tmux.screen();
  tmux.literal("Z");
  tmux.keys("Enter");
  tmux.literal("42");
  tmux.keys("Home Delete");
  ASSERT_TRUE(tmux.waitFor("Count \033[30m\033[47m2 ", true)) << tmux.screen(true);
  tmux.keys("BTab Tab Down");
  // A release is read before waiting keys, so the click waits for the keys to be handled.
  ASSERT_TRUE(tmux.waitFor("Colour \033[30m\033[47mRed", true)) << tmux.screen(true);
  // On the current choice field a left click steps back (Red to Blue), a right one on.
  tmux.literal(leftClick(7, 12));
  ASSERT_TRUE(tmux.waitFor("Colour \033[30m\033[47mBlue", true)) << tmux.screen(true);
  tmux.literal(mouseReport(2, 7, 12) + mouseReport(3, 7, 12));
  ASSERT_TRUE(tmux.waitFor("Colour \033[30m\033[47mRed", true)) << tmux.screen(true);
  tmux.keys("Right Right Down n + - y Up Down");
  ASSERT_TRUE(tmux.waitFor("Sure? \033[30m\033[47mYes", true)) << tmux.screen(true);
  tmux.keys("F3");
  ASSERT_TRUE(tmux.waitFor("\033[5m\033[32mHey! \033[0m\033[37m\033[40mF3 pressed", true))
      << tmux.screen(true);
  tmux.keys("Escape");  // a lone Esc, at once
  EXPECT_TRUE(tmux.waitWhile("F3 pressed")) << tmux.screen();
  tmux.literal(leftClick(25, 36));  // F10 on the key bar
  ASSERT_TRUE(waitForFile(result));
  EXPECT_EQ(testing::readFile(result), "result=0 name=Z count=2 colour=3 sure=1\n");
}

TEST_F(TerminalForm, AShellEscapeGivesTheTerminalBackAndTakesItAgain) {
  tmux.literal("abc");
  tmux.keys("F4");
  ASSERT_TRUE(tmux.waitFor("Please type exit")) << tmux.screen();
  EXPECT_EQ(tmux.screen().find("Test form"), std::string::npos) << tmux.screen();
  tmux.literal("exit");  // typed on the normal terminal: echoed, ended by Enter
  ASSERT_TRUE(tmux.waitFor("exit")) << tmux.screen();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("Name abc")) << tmux.screen();
  tmux.keys("Tab");  // keys and the mouse work as before
  tmux.literal(leftClick(25, 10));
  ASSERT_TRUE(waitForFile(result));
  EXPECT_EQ(testing::readFile(result), "result=1 name=abc count=7 colour=0 sure=0\n");
}

TEST_F(TerminalForm, ASmallWindowShowsANoticeUntilItGrows) {
  tmux.run("resize-window -x 60 -y 20");
  ASSERT_TRUE(tmux.waitFor("Please enlarge the window to 80x25.")) << tmux.screen();
  EXPECT_EQ(tmux.run("display -p '#{cursor_flag}'"), "0\n");
  // Keys wait until the form can be seen again; a click on the notice means nothing (on the
  // hidden form it would step the Colour field from Red to Blue).
  tmux.literal("abc");
  tmux.keys("Tab Tab");
  tmux.literal(leftClick(7, 12));
  tmux.keys("F10");
  tmux.run("resize-window -x 90 -y 30");
  ASSERT_TRUE(waitForFile(result));
  EXPECT_EQ(testing::readFile(result), "result=0 name=abc count=7 colour=0 sure=0\n");
}

TEST_F(TerminalForm, SignalsFromOutsideLeaveASaneTerminal) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
    // The form runs under a shell that reports its status and the terminal's modes after it.
    Tmux second;
    const std::string report = dir / ("after" + std::to_string(signal));
    second.start(std::string(TEST_FORM_BINARY) + " /dev/null; echo status $? > " + report + "; stty -a >> " +
                 report + "; sleep 60");
    ASSERT_TRUE(second.waitFor("F10 Accept"));
    const int pid = second.formPid();
    ASSERT_GT(pid, 0);
    kill(pid, signal);
    ASSERT_TRUE(waitForFile(report, "speed"));  // stty has written its lines
    const std::string after = testing::readFile(report);
    EXPECT_EQ(after.substr(0, after.find('\n')), "status " + std::to_string(128 + signal));
    EXPECT_NE(after.find(" echo "), std::string::npos) << after;
    EXPECT_NE(after.find(" icanon"), std::string::npos) << after;
    EXPECT_EQ(second.screen().find("Test form"), std::string::npos) << second.screen();
  }
}

// The screen as the form shows it, without the rows of the fields and the current field's prompt.
std::string screenBesideTheValues(const std::string& screen) {
  std::istringstream rows(screen);
  std::string kept, row;
  for (int r = 1; std::getline(rows, row); ++r) {
    if (r != 3 && r != 5 && r != 7 && r != 9 && r != 23) kept += row + "\n";
  }
  return kept;
}

TEST_F(TerminalForm, ALongPasteAndABurstOfKeysLeaveTheValuesAndTheScreenWhole) {
  const std::string before = screenBesideTheValues(tmux.screen());
  std::string paste;
  for (int i = 0; i < 50; ++i) paste += "pasted" + std::to_string(i) + " ";
  tmux.literal(paste);  // far more than the 20 characters of the field
  ASSERT_TRUE(tmux.waitFor("Name " + paste.substr(0, 19))) << tmux.screen();
  // A burst: every key in one write, far faster than the form handles them.
  std::string burst = "\t";
  for (int i = 0; i < 300; ++i) burst += "\x7f";  // Backspace
  burst += "123\t\t";
  for (int i = 0; i < 100; ++i) burst += "y";
  tmux.literal(burst);
  ASSERT_TRUE(tmux.waitFor("Sure? Yes")) << tmux.screen();
  EXPECT_EQ(screenBesideTheValues(tmux.screen()), before);
  tmux.keys("F10");
  ASSERT_TRUE(waitForFile(result));
  // On the field's last cell each further character takes the place of the one before.
  const std::string name = paste.substr(0, 19) + paste.back();
  EXPECT_EQ(testing::readFile(result), "result=0 name=" + name + " count=123 colour=0 sure=1\n");
}

// Only the terminal's own bytes can hold a byte of no UTF-8 sequence: it goes, and the rest of the
// paste stays; a character in two writes comes whole.
TEST_F(TerminalForm, APasteWithAnInvalidByteKeepsTheCharactersAfterIt) {
  tmux.keys("-H 61 ff 62 63 64");
  tmux.keys("-H e6 97");
  tmux.keys("-H a5 7a");
  ASSERT_TRUE(tmux.waitFor("Name abcd日z ")) << tmux.screen();
  tmux.keys("F10");
  ASSERT_TRUE(waitForFile(result));
  EXPECT_EQ(testing::readFile(result), "result=0 name=abcd日z count=7 colour=0 sure=0\n");
}

TEST_F(TerminalForm, UnknownEscapeSequencesAndMouseReportsOffTheScreenChangeNothing) {
  tmux.literal("a");
  for (const char* sequence :
       {"\033[99~", "\033[1;9X", "\033O9", "\033[?62;22c", "\033[200~", "\033]0;x\007"}) {
    tmux.literal(sequence);
  }
  tmux.literal("b");
  ASSERT_TRUE(tmux.waitFor("Name ab ")) << tmux.screen();
  // In a larger window, clicks beside and below the 80x25 screen: on the key bar's row, under F10,
  // and right of the Colour field.
  tmux.run("resize-window -x 120 -y 40");
  ASSERT_TRUE(tmux.waitFor("F10 Accept")) << tmux.screen();
  tmux.keys("Tab Tab");
  ASSERT_TRUE(tmux.waitFor("Colour \033[30m\033[47mRed", true)) << tmux.screen(true);
  for (auto [row, column] : {std::pair{25, 100}, {26, 36}, {40, 120}, {7, 95}})
    tmux.literal(leftClick(row, column));
  tmux.literal(leftClick(7, 12));  // on the screen: Red steps back to Blue
  ASSERT_TRUE(tmux.waitFor("Colour \033[30m\033[47mBlue", true)) << tmux.screen(true);
  tmux.keys("F10");
  ASSERT_TRUE(waitForFile(result));
  EXPECT_EQ(testing::readFile(result), "result=0 name=ab count=7 colour=3 sure=0\n");
}

TEST(TerminalStart, AnUnknownTerminalIsRefusedWithAMessage) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux tmux;
  tmux.start("env TERM=no-such-terminal " + std::string(TEST_FORM_BINARY) +
             " /dev/null; echo status $?; sleep 60");
  ASSERT_TRUE(tmux.waitFor("status 1")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("Cannot use this terminal; check the TERM setting."), std::string::npos)
      << tmux.screen();
}

TEST(TerminalStart, ATerminalThatCannotPlaceTheCursorIsRefused) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux tmux;
  tmux.start("env TERM=dumb " + std::string(TEST_FORM_BINARY) + " /dev/null; echo status $?; sleep 60");
  ASSERT_TRUE(tmux.waitFor("status 1")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("This terminal cannot place the cursor; check the TERM setting."),
            std::string::npos)
      << tmux.screen();
}

// tmux sends xterm's function keys whatever TERM says; vt100 names other sequences for F5 to F10.
TEST(TerminalStart, XtermFunctionKeysWorkUnderAnyTerminalDescription) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  testing::TempDir dir;
  Tmux tmux;
  tmux.start("env TERM=vt100 " + std::string(TEST_FORM_BINARY) + " " + dir / "result" + "; sleep 60");
  ASSERT_TRUE(tmux.waitFor("F10 Accept")) << tmux.screen();
  tmux.literal("n\033[21~");  // a name, then F10 as xterm sends it
  ASSERT_TRUE(waitForFile(dir / "result")) << tmux.screen();
  EXPECT_TRUE(testing::readFile(dir / "result").starts_with("result=0 "))
      << testing::readFile(dir / "result");
}

TEST_F(TerminalForm, ClosingTheTerminalEndsTheProgram) {
  const int pid = tmux.formPid();
  ASSERT_GT(pid, 0);
  tmux.run("kill-session");
  bool gone = false;
  for (int i = 0; i < 250 && !gone; ++i, std::this_thread::sleep_for(20ms)) {
    gone = kill(pid, 0) != 0;
  }
  EXPECT_TRUE(gone);
}

// Every readEvent looks at the terminal, and with nothing typed finds nothing there. A look costs a
// microsecond and more: the print engine's stop poll, which would ask for every byte it prints,
// spaces its calls out itself (by bytes and by its console's clock).
TEST(TerminalPoll, EveryReadEventLooksAndFindsNothingWhenNothingIsTyped) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  testing::TempDir dir;
  Tmux tmux;
  const std::string out = dir / "cost";
  tmux.start(std::string(TEST_FORM_BINARY) + " --poll-cost " + out + "; sleep 60");
  ASSERT_TRUE(waitForFile(out, "\n"));
  std::istringstream figures(testing::readFile(out));
  long calls = 0, looks = -1;
  double nanoseconds = 0;
  ASSERT_TRUE(figures >> calls >> looks >> nanoseconds) << "an event arrived while nothing was typed";
  EXPECT_EQ(looks, calls);
  std::printf("readEvent with nothing typed: %ld looks at the terminal in %ld calls, %.1f ns a call\n", looks,
              calls, nanoseconds);
}

// A terminal that goes away without a hang-up signal (the program's terminal is not its
// controlling one): its input ends, and the program must end instead of polling for ever.
TEST(LostTerminal, InputAtItsEndEndsTheProgram) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
    close(master);
    close(slave);
    setenv("TERM", "tmux-256color", 1);
    execl(TEST_FORM_BINARY, TEST_FORM_BINARY, "/dev/null", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  std::string shown;
  for (auto end = std::chrono::steady_clock::now() + 5s;
       shown.find("Accept") == std::string::npos && std::chrono::steady_clock::now() < end;) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    shown.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_NE(shown.find("Accept"), std::string::npos);
  close(master);
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 250 && ended == 0; ++i, std::this_thread::sleep_for(20ms)) {
    ended = waitpid(pid, &status, WNOHANG);
  }
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the program went on after its terminal was gone";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

}  // namespace
}  // namespace vellip

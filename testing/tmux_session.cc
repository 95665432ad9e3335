// The tmux harness of the end-to-end tests.
#include "testing/tmux_session.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/temp_dir.h"

namespace vellip::testing {

using namespace std::chrono_literals;

bool haveTmux() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

// Inside single quotes only the quote itself is special to the shell, so each one closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The process id keeps test programs that run side by side on separate servers, and the serial
// number does so for several sessions in one program.
Tmux::Tmux() : socket_("vellip-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial_)) {}

Tmux::~Tmux() {
  run("kill-server");
}

// The arguments pass through the shell as they are, so callers quote whatever must stay whole. The
// empty configuration keeps the user's own tmux settings out. Errors are dropped: a command that
// fails just gives back what it printed, often nothing.
std::string Tmux::run(const std::string& args) {
  std::string out;
  std::FILE* p = popen(("tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

void Tmux::start(const std::string& command, int columns, int rows) {
  run("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
      shellQuote(command));  // TERM is tmux's own
}

void Tmux::resize(int columns, int rows) {
  run("resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

// Left unquoted so that several names, as in "Down Enter", arrive as separate keys.
void Tmux::keys(const std::string& names) {
  run("send-keys " + names);
}

// With -l tmux looks up no key names: "Enter" types five letters.
void Tmux::literal(const std::string& text) {
  run("send-keys -l " + shellQuote(text));
}

std::string Tmux::screen(bool colours) {
  return run(std::string("capture-pane -p") + (colours ? " -e" : ""));
}

// With colours the capture holds escape sequences too, so a text whose colour changes midway is
// not found as one piece.
bool Tmux::waitFor(const std::string& text, bool colours) {
  for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms)) {
    if (screen(colours).find(text) != std::string::npos) return true;
  }
  return false;
}

// Answers true at the first look if the text is not there yet, so wait for it to appear before
// waiting for it to go.
bool Tmux::waitWhile(const std::string& text) {
  return waitUntil([&](const std::string& shown) { return shown.find(text) == std::string::npos; });
}

bool Tmux::waitUntil(const std::function<bool(const std::string& screen)>& settled, bool colours) {
  for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms)) {
    if (settled(screen(colours))) return true;
  }
  return false;
}

// The pane's process is the shell, and its first child is the one wanted. The child may not have
// started yet, so this looks for about two seconds and then answers 0.
int Tmux::formPid() {
  const std::string shell = std::to_string(std::atoi(run("display -p '#{pane_pid}'").c_str()));
  for (int i = 0; i < 100; ++i, std::this_thread::sleep_for(20ms)) {
    std::ifstream list("/proc/" + shell + "/task/" + shell + "/children");
    int pid = 0;
    if (list >> pid) return pid;
  }
  return 0;
}

// The column goes out before the row, the reverse of the parameters: button 0 at row 5, column 10
// sends the bytes 32, 42, 37.
std::string mouseReport(int button, int row, int column) {
  return std::string("\033[M") + static_cast<char>(32 + button) + static_cast<char>(32 + column) +
         static_cast<char>(32 + row);
}

std::string leftClick(int row, int column) {
  // Button code 3 is the release.
  return mouseReport(0, row, column) + mouseReport(3, row, column);
}

long cpuTicks(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The command name stands in parentheses and may itself hold spaces or a parenthesis, so fields
  // are counted from the last one. What follows starts at field 3; skipping 11 leaves fields 14
  // and 15, the user and system times.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;
  long user = 0, system = 0;
  fields >> user >> system;
  return user + system;
}

bool waitForFile(const std::string& path, const std::string& text) {
  for (int i = 0; i < 250; ++i, std::this_thread::sleep_for(20ms)) {
    const std::string content = readFile(path);
    // An empty text is found even in an empty file, so the content is tested first.
    if (!content.empty() && content.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace vellip::testing

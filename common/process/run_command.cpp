#include "common/process/run_command.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/text/sjis.hpp"
#include "common/console/terminal.hpp"

extern char** environ;

namespace kit {
namespace {

constexpr const char* kStandardShell = "/bin/sh";

bool executable(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// While a child runs, the stop key (Ctrl-Z) stops us together with it, as
// it stops any job, and fg continues both. The terminal backend's own handler
// would instead put the terminal back into program mode (no echo, no line
// editing) under the running child once we go on. The handler comes back
// on every way out, a throwing resume included.
class StopWithChild {
 public:
  StopWithChild() {
    sigaction(SIGTSTP, nullptr, &saved_);
    replaced_ = saved_.sa_handler != SIG_DFL && saved_.sa_handler != SIG_IGN;
    if (!replaced_) return;
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(SIGTSTP, &plain, nullptr);
  }
  ~StopWithChild() {
    if (replaced_) sigaction(SIGTSTP, &saved_, nullptr);
  }
  StopWithChild(const StopWithChild&) = delete;
  StopWithChild& operator=(const StopWithChild&) = delete;

 private:
  struct sigaction saved_ {};
  bool replaced_ = false;
};

// Starts argv[0] (a host path) with argv, waits for it and returns its wait
// status (-1 if it could not be started). The terminal belongs to the child
// meanwhile; the child shares our process group, as under system(3), so the
// keys that stop or interrupt it reach it (the backend keeps Ctrl-C and
// Ctrl-\ from ending us while it runs).
int spawn_and_wait(Console& con, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // The child starts with no signal blocked, whatever we block, and with
  // the default action of SIGXFSZ, which we ignore.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int status = -1;
  {
    StopWithChild stop;
    con.render();
    // Everything written so far reaches its file before the child writes to
    // the same terminal or files.
    std::fflush(nullptr);
    con.terminal().suspend(con);
    if (posix_spawn(&pid, args[0], nullptr, &attr, args.data(), environ) == 0) {
      while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
          status = -1;
          break;
        }
      }
    }
    posix_spawnattr_destroy(&attr);
    con.terminal().resume(con);
  }
  return status;
}

}  // namespace

std::string command_interpreter() {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec && comspec[0] == '/' && executable(comspec)) return comspec;
  return kStandardShell;
}

int run_command(Console& con, std::string_view command_line) {
  SjisCodec codec;
  std::string line;
  if (!codec.to_utf8(command_line, line) || line.find('\0') != std::string::npos) return -1;
  return spawn_and_wait(con, {command_interpreter(), "-c", line});
}

int run_interpreter(Console& con) { return spawn_and_wait(con, {command_interpreter()}); }

std::string find_family_tool(std::string_view name) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string dir(self, static_cast<size_t>(n));
    dir.erase(dir.find_last_of('/') + 1);
    std::string beside = dir + std::string(name);
    if (executable(beside)) return beside;
  }
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // An empty or relative entry would mean the working directory, where any
    // file the user keeps could pose as a tool: only absolute entries count.
    if (dir.empty() || dir[0] != '/') continue;
    std::string candidate = std::string(dir) + "/" + std::string(name);
    if (executable(candidate)) return candidate;
  }
  return {};
}

int run_family_tool(Console& con, std::string_view name, const std::vector<std::string>& args) {
  std::string tool = find_family_tool(name);
  if (tool.empty()) return -1;
  std::vector<std::string> argv{tool};
  argv.insert(argv.end(), args.begin(), args.end());
  return spawn_and_wait(con, argv);
}

}  // namespace kit

/*
 * Starts other programs with posix_spawn and blocks until they end. Command lines go through a
 * shell, while a family tool is first looked up by path and then started directly with its own
 * argument list. Both routes meet in spawn_and_wait, which suspends the terminal before the child
 * starts and resumes it afterwards.
 */
#include "common/run_command.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "common/sjis.hpp"
#include "common/terminal/terminal.hpp"

extern char** environ;

namespace kit {
namespace {

bool executable(const std::string& path) {
  struct stat st;
  // Directories can pass the X_OK test too, where it means search permission, so only regular
  // files count.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Starts argv[0] with argv, waits for it and returns its wait status (-1 if
// it could not be started). The terminal belongs to the child meanwhile.
int spawn_and_wait(Console& con, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // posix_spawn needs the null at the end; the pointers borrow argv's strings, which outlive the
  // call.
  args.push_back(nullptr);
  con.render();
  con.terminal().suspend();
  pid_t pid = -1;
  int status = -1;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0) {
    // A signal can interrupt the wait, so EINTR tries again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  con.terminal().resume(con);
  return status;
}

}  // namespace

int run_command(Console& con, std::string_view command_line) {
  std::string interpreter = "/bin/sh";
  if (const char* comspec = std::getenv("COMSPEC"); comspec && executable(comspec)) interpreter = comspec;
  return spawn_and_wait(con, {interpreter, "-c", utf8_from_sjis(command_line)});
}

std::string find_family_tool(std::string_view name) {
  char self[PATH_MAX];
  // readlink writes no terminating null, so the length n marks the end.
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
    // For "/a:/b" the first pass takes "/a" and leaves "/b"; the second finds no colon and empties
    // rest, which ends the loop.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty()) continue;  // an empty entry would mean the working directory: not searched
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

#include "common/terminal/program.hpp"

#include <cstdio>
#include <exception>
#include <string>

#include "common/terminal/tty_terminal.hpp"

namespace kit {

int run_on_terminal(const char* program, const std::function<int(Console&)>& body) {
  int status = 0;
  std::string message;
  {
    TtyTerminal terminal(program);
    Console con(terminal);
    try {
      status = body(con);
      // What a run that never took the terminal over drew (the command-line
      // notice) is printed, so it stays readable in the shell.
      terminal.finish(con);
    } catch (const ProgramExit& e) {
      status = e.status;
      message = e.message;
    } catch (const std::exception& e) {
      status = 70;
      message = std::string(program) + ": internal error: " + e.what();
    }
  }
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  return status;
}

}  // namespace kit

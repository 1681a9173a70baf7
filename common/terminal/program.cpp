#include "common/terminal/program.hpp"

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "common/terminal/curses.hpp"

namespace kit {

int run_on_terminal(const char* program, const std::function<int(Console&)>& body) {
  // The screen is shown in the locale's UTF-8; a C or POSIX locale gets C.UTF-8,
  // since the programs' texts cannot be shown in ASCII.
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

  int status = 0;
  std::string message;
  {
    CursesTerminal terminal(program);
    Console con(terminal);
    try {
      status = body(con);
    } catch (const ProgramExit& e) {
      status = e.status;
      message = e.message;
    } catch (const std::exception& e) {
      status = 70;
      message = std::string(program) + ": internal error: " + e.what();
    }
    terminal.finish(con);
  }
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  return status;
}

}  // namespace kit

// Running other programs: the user's command lines through the command
// interpreter, the interpreter itself for a nested shell, and the family
// tools (ZEB, QAF) found beside this program. The terminal is handed to the
// child and taken back afterwards; the caller redraws its screen and looks
// after the key definitions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/console/console.hpp"

namespace kit {

// The host path of the command interpreter: COMSPEC when it is an absolute
// host path naming an executable file, else "/bin/sh". A DOS value such as
// "C:\COMMAND.COM", or a bare name that would be looked up in the working
// directory, is not a host program and is passed over.
std::string command_interpreter();

// Runs a command line (Shift-JIS, as typed) through the command interpreter
// with its "-c" option, and waits for it. The line is the user's own and
// runs as typed; only its conversion to UTF-8 is strict: a line with a byte
// sequence that has no UTF-8 form is not started (a stand-in character
// could be shell syntax). Returns the child's wait status, or -1 when
// nothing was started.
int run_command(Console& con, std::string_view command_line);

// Starts the command interpreter itself, with no arguments, so that the user
// works in it until they leave it (exit), and waits for it. Returns the wait
// status, or -1 when nothing was started.
int run_interpreter(Console& con);

// The host path of a family tool ("zeb", "qaf"): beside the running
// executable first, then on PATH; empty when there is none.
std::string find_family_tool(std::string_view name);

// Runs a family tool with its arguments directly (no interpreter, so no
// argument is ever read as shell syntax) and waits for it. A tool that is
// not there runs nothing, as a missing program would. Returns the wait
// status, or -1 when nothing was started.
int run_family_tool(Console& con, std::string_view name, const std::vector<std::string>& args);

}  // namespace kit

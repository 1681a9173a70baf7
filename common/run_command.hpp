// Running other programs: the user's command lines through the command
// interpreter, and the family tools (ZEB, QAF) found beside this program.
// The terminal is handed to the child and taken back afterwards; the caller
// redraws its screen and looks after the key definitions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/console/console.hpp"

namespace kit {

// Runs a command line (Shift-JIS, as typed) through the interpreter named by
// COMSPEC (an executable host path), else /bin/sh, with its "-c" option, and
// waits for it. The line is the user's own and runs as typed. Returns the
// child's wait status, or -1 when nothing could be started.
int run_command(Console& con, std::string_view command_line);

// The host path of a family tool ("zeb", "qaf"): beside the running
// executable first, then on PATH; empty when there is none.
std::string find_family_tool(std::string_view name);

// Runs a family tool with its arguments directly (no interpreter, so no
// argument is ever read as shell syntax) and waits for it. A tool that is
// not there runs nothing, as a missing program would. Returns the wait
// status, or -1 when nothing was started.
int run_family_tool(Console& con, std::string_view name, const std::vector<std::string>& args);

}  // namespace kit

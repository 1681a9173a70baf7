// The common main of both programs: a console on the real terminal, the
// program's entry procedure, and the terminal given back on every way out.
#pragma once

#include <functional>

#include "common/console/console.hpp"

namespace kit {

// Runs body on a console with the terminal backend and returns the exit status.
// A kit::ProgramExit ends the run with its status; its message, and the text
// of any other exception, goes to stderr after the terminal is restored.
int run_on_terminal(const char* program, const std::function<int(Console&)>& body);

}  // namespace kit

// Panics: fatal internal errors. The log file gets the panic's text (after any pending repeat
// notice), the terminal the report "thread <id> panic: <text>", and the process ends with status 3.
#pragma once
#include <string_view>

namespace core {

// The first step of a panic: writes the text into the log file, also when it is full. Only the
// first call in the process does anything, and only while the log file is open.
void writePanicToLog(std::string_view text);

// The terminal half of the report: "thread <id> panic: <text>" and the stack trace line.
void writePanicReport(std::string_view text, long thread_id);

// Reports a panic and ends the process with status 3; a panic while reporting one aborts at once.
[[noreturn]] void panic(std::string_view text);

// Makes std::terminate and the fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) panic.
void installPanicHandlers();

}  // namespace core

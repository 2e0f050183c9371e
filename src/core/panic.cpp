#include "core/panic.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <string>

namespace core {
namespace {

std::atomic<int> reporters{0};
thread_local bool reporting = false;

const char* signalText(int signal) {
    switch (signal) {
    case SIGSEGV: return "segmentation fault (SIGSEGV)";
    case SIGBUS: return "bus error (SIGBUS)";
    case SIGILL: return "illegal instruction (SIGILL)";
    case SIGFPE: return "arithmetic error (SIGFPE)";
    case SIGABRT: return "aborted (SIGABRT)";
    }
    return "fatal signal";
}

void onFatalSignal(int signal) { panic(signalText(signal)); }

void onTerminate() {
    std::string text = "terminate called without an active exception";
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            text = std::string("uncaught exception: ") + e.what();
        } catch (...) {
            text = "uncaught exception of an unknown type";
        }
    }
    panic(text);
}

}  // namespace

void panic(std::string_view text) {
    if (reporting) {
        static constexpr char recursive[] = "aborting due to recursive panic\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, recursive, sizeof recursive - 1);
        std::_Exit(3);
    }
    reporting = true;
    reporters.fetch_add(1);
    writePanicToLog(text);
    writePanicReport(text, static_cast<long>(::syscall(SYS_gettid)));
    // The last thread to finish its report ends the process; earlier ones wait for it.
    if (reporters.fetch_sub(1) > 1)
        for (;;) ::pause();
    std::_Exit(3);
}

void installPanicHandlers() {
    std::set_terminate(onTerminate);
    // A stack overflow leaves no stack to report on: the main thread's handlers run on their own.
    static char alternate_stack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action{};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    // Without SA_NODEFER a crash inside the report would kill the process without a word.
    action.sa_flags = SA_ONSTACK | SA_NODEFER;
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::sigaction(signal, &action, nullptr);
}

}  // namespace core

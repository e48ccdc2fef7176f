#include "platform/stop.h"

#include <csignal>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <time.h>

#include <cerrno>
#endif

namespace zeklor {

namespace {

volatile std::sig_atomic_t g_stop = 0;

}  // namespace

int stop_request() {
    return g_stop;
}

void note_stop_request(int stop) {
    g_stop = stop;
}

#ifdef _WIN32

namespace {

// Set by a stop; a sleep waits on it. Created before the handler is installed.
HANDLE g_stop_event = nullptr;
// Set once the run has cleaned up after a stop.
HANDLE g_handled_event = nullptr;

// The events are numbered from 1 so that 0 stays "no stop".
constexpr int kEventBase = 1;

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    if (g_stop != 0) return FALSE;  // the second one: the default ends the process
    g_stop = static_cast<int>(event) + kEventBase;
    if (g_stop_event != nullptr) SetEvent(g_stop_event);
    // Ctrl-C and Ctrl-Break leave the process running; after the other events the system
    // ends it when the handler returns, so the handler waits (the system allows about five
    // seconds) until the run has cleaned up.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && g_handled_event != nullptr) {
        WaitForSingleObject(g_handled_event, 4500);
    }
    return TRUE;
}

}  // namespace

void install_stop_handlers() {
    g_stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_handled_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

const char* stop_name(int stop) {
    switch (stop - kEventBase) {
        case CTRL_C_EVENT:
            return "Strg+C";
        case CTRL_BREAK_EVENT:
            return "Strg+Pause";
        case CTRL_CLOSE_EVENT:
            return "Schliessen der Konsole";
        case CTRL_LOGOFF_EVENT:
            return "Abmelden";
        case CTRL_SHUTDOWN_EVENT:
            return "Herunterfahren";
        default:
            return "unbekannt";
    }
}

void sleep_unless_stopped(std::chrono::milliseconds pause) {
    if (g_stop != 0) return;
    const DWORD ms = static_cast<DWORD>(pause.count());
    if (g_stop_event != nullptr) {
        WaitForSingleObject(g_stop_event, ms);
    } else {
        Sleep(ms);
    }
}

void stop_handled() {
    if (g_handled_event != nullptr) SetEvent(g_handled_event);
}

#else

namespace {

extern "C" void on_stop_signal(int signal) {
    g_stop = signal;
    // The next one ends the process as it would without a handler.
    std::signal(signal, SIG_DFL);
}

}  // namespace

void install_stop_handlers() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a sleep is cut short and sees the stop
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // A hang-up or an interrupt that the starter ignores (nohup, a job in the background)
        // stays ignored.
        struct sigaction inherited {};
        if (signal != SIGTERM && sigaction(signal, nullptr, &inherited) == 0 &&
            inherited.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal, &action, nullptr);
    }
    // A reader of standard output or error that goes away (a pipe into head) makes a write
    // fail like any other, instead of ending the process with its files half done.
    std::signal(SIGPIPE, SIG_IGN);
}

const char* stop_name(int stop) {
    switch (stop) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "unbekannt";
    }
}

void sleep_unless_stopped(std::chrono::milliseconds pause) {
    timespec left{static_cast<time_t>(pause.count() / 1000),
                  static_cast<long>(pause.count() % 1000) * 1'000'000L};
    while (g_stop == 0 && nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void stop_handled() {}

#endif

}  // namespace zeklor

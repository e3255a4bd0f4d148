#include "engine/base/interruptwatcher.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace corvane {

namespace {

constexpr int kSignals[] = { SIGINT, SIGTERM, SIGHUP };
int g_pipe[2] = { -1, -1 };
// The last signal, as soon as it arrives: work that cannot wait for the event loop (a
// long check) asks for it.
volatile std::sig_atomic_t g_received = 0;
struct sigaction g_previous[3];
bool g_installed[3] = {};

// Only async-signal-safe calls here: the number goes down the pipe, the event loop
// does the rest.
void onSignal(int number)
{
    const int saved = errno;
    g_received = number;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

InterruptWatcher::InterruptWatcher(QObject* parent)
    : QObject(parent)
{
    g_received = 0;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &InterruptWatcher::readSignal);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int k = 0; k < 3; ++k) {
        // A signal ignored when the program started stays ignored: that is what nohup
        // (SIGHUP) and a shell's background jobs (SIGINT) ask for.
        if (::sigaction(kSignals[k], nullptr, &g_previous[k]) != 0 || g_previous[k].sa_handler == SIG_IGN)
            continue;
        g_installed[k] = ::sigaction(kSignals[k], &action, nullptr) == 0;
    }
    // A reader that went away (a closed pipe on standard output) makes a write fail
    // rather than end the program where it stands, leaving its tools and private folder
    // behind. Qt ignores it as well once it starts a process; this holds from the start.
    ::signal(SIGPIPE, SIG_IGN);
}

InterruptWatcher::~InterruptWatcher()
{
    if (g_pipe[0] < 0)
        return;
    for (int k = 0; k < 3; ++k) {
        if (g_installed[k])
            ::sigaction(kSignals[k], &g_previous[k], nullptr);
        g_installed[k] = false;
    }
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

int InterruptWatcher::signalNumber() const
{
    return m_signal ? m_signal : int(g_received);
}

void InterruptWatcher::readSignal()
{
    char byte = 0;
    if (::read(g_pipe[0], &byte, 1) == 1) {
        m_signal = static_cast<unsigned char>(byte);
        emit interrupted(m_signal);
    }
}

int receivedInterrupt()
{
    return int(g_received);
}

} // namespace corvane

#include "platform/end_signals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace hopolo {

namespace {

constexpr std::array<int, 3> Ending{SIGTERM, SIGHUP, SIGINT};

// The pipe the handler writes into: the process has one, as it has one set of handlers.
int arrivals[2] = {-1, -1};
struct sigaction former[Ending.size()];

// Only what may run inside a signal handler: one write, errno as it was.
extern "C" void NoteArrival(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(arrivals[1], &number, 1);
    errno = saved;
}

} // namespace

EndSignals::EndSignals(ProgramEnd& end, QObject* parent) : QObject(parent), end_(end)
{
    // Neither end blocks: a handler never waits, and reading stops when the pipe is empty.
    // Without a pipe the signals end the program as they would without this.
    if (::pipe2(arrivals, O_CLOEXEC | O_NONBLOCK) != 0) {
        arrivals[0] = arrivals[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(arrivals[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::Arrived);
    struct sigaction action {};
    action.sa_handler = NoteArrival;
    sigemptyset(&action.sa_mask);
    // System calls the signal falls into go on as if it had not come.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < Ending.size(); ++i)
        ::sigaction(Ending[i], &action, &former[i]);
}

EndSignals::~EndSignals()
{
    if (!notifier_)
        return;
    for (size_t i = 0; i < Ending.size(); ++i)
        ::sigaction(Ending[i], &former[i], nullptr);
    delete notifier_;
    ::close(arrivals[0]);
    ::close(arrivals[1]);
    arrivals[0] = arrivals[1] = -1;
}

void EndSignals::Arrived()
{
    unsigned char number = 0;
    int first = 0;
    while (::read(arrivals[0], &number, 1) == 1)
        first = first ? first : number;
    if (first)
        end_.End(128 + first);
}

} // namespace hopolo

#include "process_setup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "errors.h"

namespace logivorn {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Paths to remove, kept in fixed storage that a signal handler may read
// at any moment: a slot is published only once its path is complete.
enum SlotState : int { kFree, kWriting, kPublished };
constexpr std::size_t kSlots = 64;
constexpr std::size_t kPathCapacity = 4096;

struct RemovalSlot {
    std::atomic<int> state{kFree};
    char path[kPathCapacity];
};
static_assert(std::atomic<int>::is_always_lock_free);

std::array<RemovalSlot, kSlots> g_removals;

sigset_t StopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kStopSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

extern "C" void OnStopSignal(int signal)
{
    const int savedErrno = errno;
    for (RemovalSlot& slot : g_removals) {
        if (slot.state.load() == kPublished) {
            unlink(slot.path);
        }
    }
    // The signal is blocked while this handler runs, so it ends the
    // program by its default action as the handler returns.
    ::signal(signal, SIG_DFL);
    raise(signal);
    errno = savedErrno;
}

}  // namespace

void PrepareStandardStreams()
{
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

std::vector<std::string> Utf8Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

std::FILE* OpenAnonymousFile()
{
    return std::tmpfile();
}

bool WriteMessage(std::FILE* stream, std::string_view utf8)
{
    return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size() && std::fflush(stream) == 0;
}

void EndProgramOnStopSignals(bool brokenPipeToo)
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_mask = StopSignalSet();
    for (int signal : kStopSignals) {
        if (signal == SIGPIPE && !brokenPipeToo) {
            continue;
        }
        // A signal ignored when the program started stays ignored, as the
        // shell meant for a program run in the background.
        struct sigaction old {};
        sigaction(signal, nullptr, &old);
        if (old.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
}

RemovedOnStop::RemovedOnStop(const std::filesystem::path& path)
{
    const std::string& native = path.native();
    if (native.size() >= kPathCapacity) {
        throw protect::Error("Path too long: " + native);
    }
    for (slot_ = 0; slot_ < kSlots; ++slot_) {
        int expected = kFree;
        if (g_removals[slot_].state.compare_exchange_strong(expected, kWriting)) {
            std::memcpy(g_removals[slot_].path, native.c_str(), native.size() + 1);
            g_removals[slot_].state.store(kPublished);
            return;
        }
    }
    throw protect::Error("Too many files open for writing");
}

RemovedOnStop::~RemovedOnStop()
{
    g_removals[slot_].state.store(kFree);
}

struct StopSignalsHeldBack::Saved {
    sigset_t mask;
};

StopSignalsHeldBack::StopSignalsHeldBack() : saved_(std::make_unique<Saved>())
{
    const sigset_t stop = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &stop, &saved_->mask);
}

StopSignalsHeldBack::~StopSignalsHeldBack()
{
    pthread_sigmask(SIG_SETMASK, &saved_->mask, nullptr);
}

}  // namespace logivorn

#include "process_setup.h"
#include "messages.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "block_relay.h"
#include "errors.h"
#include "quiet_threads.h"

namespace sys {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Paths to remove, kept in storage that a signal handler may read at any
// moment: blocks of slots that are added, never freed, and linked by
// pointers that are set once. A slot's state says who may touch it:
// - claimed: its path is being written by its owner;
// - published: its path is complete, and the file may exist;
// - busy: its owner is making the file, or moving it away;
// - removing: a stop has come and removes the file; the owner must wait
//   for the end.
enum SlotState : int { kFree, kClaimed, kPublished, kBusy, kRemoving };
constexpr std::size_t kSlotsPerBlock = 64;
constexpr std::size_t kPathCapacity = 4096;
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

struct SlotBlock {
    struct Entry {
        std::atomic<int> state{kFree};
        char path[kPathCapacity];
    };
    std::array<Entry, kSlotsPerBlock> entries;
    std::atomic<SlotBlock*> next{nullptr};
};

SlotBlock g_removals;
// Set once a stop has begun: no file is made or moved from then on.
std::atomic<bool> g_stopping{false};

sigset_t StopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kStopSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

// Holds stop signals back on this thread while alive, so that a handler
// never interrupts this thread in a step it would wait for.
class StopSignalsHeldBack {
public:
    StopSignalsHeldBack()
    {
        const sigset_t stop = StopSignalSet();
        pthread_sigmask(SIG_BLOCK, &stop, &saved_);
    }
    ~StopSignalsHeldBack() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    StopSignalsHeldBack(const StopSignalsHeldBack&) = delete;
    StopSignalsHeldBack& operator=(const StopSignalsHeldBack&) = delete;

private:
    sigset_t saved_;
};

// The program is ending by a stop: this thread waits for it.
[[noreturn]] void AwaitTheEnd()
{
    for (;;) {
        pause();
    }
}

// Removes every registered file, waiting for steps under way. Safe in a
// signal handler.
void RemoveRegisteredFiles()
{
    g_stopping.store(true);
    for (SlotBlock* block = &g_removals; block != nullptr; block = block->next.load()) {
        for (SlotBlock::Entry& entry : block->entries) {
            int state = entry.state.load();
            while (state == kClaimed || state == kBusy) {
                state = entry.state.load();
            }
            if (state == kPublished && entry.state.compare_exchange_strong(state, kRemoving)) {
                unlink(entry.path);
            }
        }
    }
}

extern "C" void OnStopSignal(int signal)
{
    const int savedErrno = errno;
    RemoveRegisteredFiles();
    // The signal is blocked while this handler runs, so it ends the
    // program by its default action as the handler returns.
    ::signal(signal, SIG_DFL);
    raise(signal);
    errno = savedErrno;
}

[[noreturn]] void OnTerminate()
{
    RemoveRegisteredFiles();
    std::abort();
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

const char* StopHelp()
{
    return "Sygnał INT, TERM, HUP lub QUIT (oraz PIPE przy zapisie do plików) kończy\n"
           "program od razu tym samym sygnałem; niedokończony plik jest usuwany,\n"
           "a wcześniejszy plik wynikowy zostaje bez zmian.\n";
}

std::FILE* OpenAnonymousFile()
{
    return std::tmpfile();
}

bool IsTextConsole(std::FILE*)
{
    return false;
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
    std::set_terminate(OnTerminate);
    // A text read on two threads keeps its helper out of the signals' way.
    protect::SetRelayThreadStart(StartQuietThread);
}

struct RemovedOnStop::Slot : SlotBlock::Entry {};

RemovedOnStop::RemovedOnStop(const std::filesystem::path& path, const std::function<void()>& create)
{
    const std::string& native = path.native();
    if (native.size() >= kPathCapacity) {
        throw protect::Error(messages::FileMessage(messages::FileAction::Create, std::string_view(native),
                                                   messages::kNameTooLong));
    }
    const StopSignalsHeldBack held;
    for (SlotBlock* block = &g_removals;;) {
        for (SlotBlock::Entry& entry : block->entries) {
            int expected = kFree;
            if (entry.state.compare_exchange_strong(expected, kClaimed)) {
                std::memcpy(entry.path, native.c_str(), native.size() + 1);
                entry.state.store(kPublished);
                slot_ = static_cast<Slot*>(&entry);
                try {
                    Release(create);
                } catch (...) {
                    Unregister();
                    throw;
                }
                return;
            }
        }
        SlotBlock* next = block->next.load();
        if (next == nullptr) {
            auto fresh = std::make_unique<SlotBlock>();
            if (block->next.compare_exchange_strong(next, fresh.get())) {
                next = fresh.release();
            }
        }
        block = next;
    }
}

RemovedOnStop::~RemovedOnStop()
{
    Unregister();
}

void RemovedOnStop::Release(const std::function<void()>& step)
{
    const StopSignalsHeldBack held;
    int expected = kPublished;
    if (!slot_->state.compare_exchange_strong(expected, kBusy)) {
        AwaitTheEnd();
    }
    if (g_stopping.load()) {
        slot_->state.store(kPublished);
        AwaitTheEnd();
    }
    try {
        step();
    } catch (...) {
        slot_->state.store(kPublished);
        throw;
    }
    slot_->state.store(kPublished);
}

void RemovedOnStop::Unregister()
{
    int expected = kPublished;
    if (!slot_->state.compare_exchange_strong(expected, kFree)) {
        AwaitTheEnd();
    }
}

}  // namespace sys

#pragma once

// How the program meets its process: its standard streams, and the signals
// that stop it.

#include <cstddef>
#include <filesystem>
#include <memory>

namespace logivorn {

// Gives each standard stream that the program was started without a
// descriptor on the null device, opened the wrong way round so that using
// it fails: no file the program opens may take a standard stream's place.
void OpenClosedStandardStreams();

// From now on a stop signal (interrupt, terminate, hang-up, quit and, when
// asked, a broken pipe) ends the program at once, by that same signal,
// after removing every file registered with RemovedOnStop. Even a read
// stuck in the system ends this way.
void EndProgramOnStopSignals(bool brokenPipeToo);

// Keeps a path registered for removal should a stop signal end the program.
class RemovedOnStop {
public:
    explicit RemovedOnStop(const std::filesystem::path& path);
    ~RemovedOnStop();
    RemovedOnStop(const RemovedOnStop&) = delete;
    RemovedOnStop& operator=(const RemovedOnStop&) = delete;

private:
    std::size_t slot_;
};

// Holds stop signals back on this thread while alive, so that a file is
// created and registered, or renamed and unregistered, as one step.
class StopSignalsHeldBack {
public:
    StopSignalsHeldBack();
    ~StopSignalsHeldBack();
    StopSignalsHeldBack(const StopSignalsHeldBack&) = delete;
    StopSignalsHeldBack& operator=(const StopSignalsHeldBack&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace logivorn

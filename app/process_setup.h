#pragma once

// How the program meets its process: its standard streams, and the signals
// that stop it.

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace logivorn {

// Readies the standard streams: they carry bytes exactly as they are (no
// line ends changed, no end at Ctrl-Z), and each one the program was
// started without gets a stand-in that fails when used, so that no file the
// program opens takes a standard stream's place.
void PrepareStandardStreams();

// The program's arguments in UTF-8, whatever the system's own code page.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// A temporary file open for reading and writing, removed when closed or
// when the program ends; nullptr with errno set when none can be made.
std::FILE* OpenAnonymousFile();

// Writes a message in UTF-8 to standard output or error, as the console
// wants it where it is one; false when it could not, with errno set.
bool WriteMessage(std::FILE* stream, std::string_view utf8);

// From now on a stop signal (interrupt, terminate, hang-up, quit and, when
// asked, a broken pipe; on Windows Ctrl-C, Ctrl-Break and closing the
// console) ends the program at once, by that same signal, after removing
// every file registered with RemovedOnStop (on Windows the system removes
// unfinished files itself). Even a read stuck in the system ends this way.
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

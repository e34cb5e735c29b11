#pragma once

// How the program meets its process: its standard streams, and the signals
// that stop it.

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

// Readies the standard streams: they carry bytes exactly as they are (no
// line ends changed, no end at Ctrl-Z), and each one the program was
// started without gets a stand-in that fails when used, so that no file the
// program opens takes a standard stream's place.
void PrepareStandardStreams();

// The program's arguments in UTF-8, whatever the system's own code page.
// On Windows, where the shells leave it to programs, "*" and "?" outside
// quotes are expanded to the names they match, as Windows programs do (a
// pattern that matches nothing stays as it is), and "/?" asks for help.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// What --help says of the ways to stop the program on this system.
const char* StopHelp();

// A temporary file open for reading and writing, removed when closed or
// when the program ends; nullptr with errno set when none can be made.
std::FILE* OpenAnonymousFile();

// Whether a stream is a console that takes text rather than bytes: on
// Windows a console window, which shows a text's letters only through its
// wide output; never on other systems, whose terminals take UTF-8 bytes.
bool IsTextConsole(std::FILE* stream);

// Writes a message in UTF-8 to standard output or error, as the console
// wants it where it is one; false when it could not, with errno set.
bool WriteMessage(std::FILE* stream, std::string_view utf8);

// From now on a stop signal (interrupt, terminate, hang-up, quit and, when
// asked, a broken pipe; on Windows Ctrl-C, Ctrl-Break and closing the
// console) ends the program at once, by that same signal, after removing
// every file registered with RemovedOnStop (on Windows the system removes
// unfinished files itself). Even a read stuck in the system ends this way,
// and so does a program ended by an unhandled error.
void EndProgramOnStopSignals(bool brokenPipeToo);

// A file made under a temporary name, registered for removal should a stop
// signal end the program while it exists. Its making and its moving away
// are each one step against stop signals, on whichever thread they run: a
// stop either comes first, and the step is never taken, or waits for the
// step to end. Registrations are not limited in number.
class RemovedOnStop {
public:
    // Registers path, then runs create, which makes the file there.
    RemovedOnStop(const std::filesystem::path& path, const std::function<void()>& create);
    // Unregisters; the file is gone by then, or moved by Release.
    ~RemovedOnStop();
    RemovedOnStop(const RemovedOnStop&) = delete;
    RemovedOnStop& operator=(const RemovedOnStop&) = delete;

    // Runs move, which takes the file away from its registered path.
    void Release(const std::function<void()>& move);

private:
    void Unregister();

    struct Slot;
    Slot* slot_;
};

}  // namespace sys

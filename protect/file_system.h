#pragma once

// The few calls that differ between operating systems.

#include <cstdint>
#include <cstdio>

namespace protect {

// Asks the system to start writing the bytes [from, to) of an open file out
// to its device, without waiting; a hint, so failure is ignored.
void StartWriteBack(std::FILE* file, std::uint64_t from, std::uint64_t to);

}  // namespace protect

/*
 * Asks Linux to start writing a byte range of an open file to its device; on other systems the
 * call does nothing.
 */
#include "file_system.h"

#ifdef __linux__
#include <fcntl.h>
#endif

namespace protect {

void StartWriteBack([[maybe_unused]] std::FILE* file, [[maybe_unused]] std::uint64_t from,
                    [[maybe_unused]] std::uint64_t to)
{
#ifdef __linux__
    sync_file_range(fileno(file), off64_t(from), off64_t(to - from), SYNC_FILE_RANGE_WRITE);
#endif
}

}  // namespace protect

// A browser has no signals to keep from threads.

#include "quiet_threads.h"

namespace protect {

struct NewThreadsTakeNoSignals::Saved {};

NewThreadsTakeNoSignals::NewThreadsTakeNoSignals() = default;

NewThreadsTakeNoSignals::~NewThreadsTakeNoSignals() = default;

}  // namespace protect

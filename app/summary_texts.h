#pragma once

// What the summary of many logs says, in every front end that shows one:
// both windows and the page.

#include <cstddef>
#include <string>

namespace logivorn {

// "Zdekodowano 29 z 30 logów".
std::string BatchHeadline(std::size_t decoded, std::size_t total);

// The same as logivorn-cli says it, last, of several logs of which some
// failed: "zdekodowano 26 z 30 logów".
std::string BatchTally(std::size_t decoded, std::size_t total);

// The texts without a digest, and what a cancel left undone; empty when
// there is neither.
std::string BatchNote(std::size_t unverified, std::size_t cancelled);

}  // namespace logivorn

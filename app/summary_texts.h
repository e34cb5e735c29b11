#pragma once

// What the summary of many logs says, in every front end that shows one:
// both windows and the page.

#include <cstddef>
#include <cstdint>
#include <string>

namespace logivorn {

// A count and a Polish noun after it, in the form for one, a few (2–4,
// 22–24, …) or many: "3 wiersze".
std::string CountedNoun(std::uint64_t count, const char* one, const char* few, const char* many);

// "Zdekodowano 29 z 30 logów".
std::string BatchHeadline(std::size_t decoded, std::size_t total);

// The same as logivorn-cli says it, last, of several logs of which some
// failed: "zdekodowano 26 z 30 logów".
std::string BatchTally(std::size_t decoded, std::size_t total);

// The texts without a digest, and what a cancel left undone; empty when
// there is neither.
std::string BatchNote(std::size_t unverified, std::size_t cancelled);

}  // namespace logivorn

/*
 * Builds the Polish sentences of a batch summary: a count with its noun in the right grammatical
 * form, the decoded-of-total headline, its lower-case tally form, and a note on unverified and
 * cancelled logs.
 */
#include "summary_texts.h"

#include "window_texts.h"

namespace logivorn {

std::string CountedNoun(std::uint64_t count, const char* one, const char* few, const char* many)
{
    const std::uint64_t tens = count % 100;
    // Only exactly 1 takes the singular. Last digits 2–4 take the few form unless the last two
    // digits are 12–14. So 3 gives few, 12 many, 22 few, 0 and 101 many.
    const char* form = count == 1                                                       ? one
                       : count % 10 >= 2 && count % 10 <= 4 && (tens < 12 || tens > 14) ? few
                                                                                        : many;
    return std::to_string(count) + " " + form;
}

std::string BatchHeadline(std::size_t decoded, std::size_t total)
{
    return window::kBatchDecoded + std::to_string(decoded) + " z " + std::to_string(total) +
           (total == 1 ? " logu" : " logów");
}

std::string BatchTally(std::size_t decoded, std::size_t total)
{
    std::string tally = BatchHeadline(decoded, total);
    // Replaces only the headline's first byte with 'z', giving the lower-case form used
    // mid-sentence.
    tally.front() = 'z';
    return tally;
}

std::string BatchNote(std::size_t unverified, std::size_t cancelled)
{
    std::string note;
    if (unverified > 0) {
        note = CountedNoun(unverified, "log", "logi", "logów") + window::kBatchUnverified;
    }
    if (cancelled > 0) {
        // The two parts are joined by a line break only when both are present.
        note += (note.empty() ? "" : "\n") + std::string(window::kBatchCancelled) +
                CountedNoun(cancelled, "log", "logi", "logów") + ".";
    }
    return note;
}

}  // namespace logivorn

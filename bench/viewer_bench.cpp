// The viewers' reading model on a text file, against GNU grep, in one run:
// the time from opening a text to its first screen (the first step of its
// index and the lines of one screen), the time to index it whole, the
// model's memory beyond the process's before it, and the time of a search
// for NEEDLE beside `grep -F -c NEEDLE` on the same file (NEEDLE and TEXT without
// quotes), RUNS rounds each
// timing both in turn.
//   logivorn_viewer_bench TEXT NEEDLE RUNS
// Prints medians and ranges in ms, and the peak growth in MiB.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "text_viewer.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The process's resident memory and its peak, in KiB.
long MemoryField(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::string(field).size());
        }
    }
    return 0;
}

std::string Figures(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    char text[96];
    std::snprintf(text, sizeof text, "%8.1f ms (%.1f-%.1f)", times[times.size() / 2], times.front(),
                  times.back());
    return text;
}

// Its count goes through a pipe: GNU grep writing to /dev/null stops at the
// first match.
double TimeGrep(const char* needle, const char* path)
{
    const Clock::time_point start = Clock::now();
    const std::string command = std::string("grep -F -c -- '") + needle + "' '" + path + "'";
    FILE* grep = popen(command.c_str(), "r");
    char count[64] = {};
    const bool read = grep != nullptr && std::fgets(count, sizeof count, grep) != nullptr;
    if (grep == nullptr || pclose(grep) == -1 || !read) {
        std::fprintf(stderr, "grep failed\n");
        std::exit(1);
    }
    return MillisecondsSince(start);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: logivorn_viewer_bench TEXT NEEDLE RUNS\n");
        return 2;
    }
    const char* path = argv[1];
    const char* needle = argv[2];
    const int runs = std::max(1, std::atoi(argv[3]));
    std::vector<double> firstScreen, indexed, searched, grepped;
    std::uint64_t hits = 0;
    const long before = MemoryField("VmRSS:");
    for (int run = 0; run < runs; ++run) {
        Clock::time_point start = Clock::now();
        logivorn::TextViewer viewer(logivorn::OpenTexts({path}));
        viewer.Step();
        std::size_t shown = 0;
        for (std::uint64_t line = 0; line < 60 && line < viewer.Lines().LineCount(); ++line) {
            shown += viewer.Lines().Line(line).size();
        }
        firstScreen.push_back(MillisecondsSince(start));
        while (viewer.Step()) {
        }
        indexed.push_back(MillisecondsSince(start));
        // Lines at random places, as a scroll bar dragged about.
        for (std::uint64_t line = 1; line < viewer.Lines().LineCount(); line = line * 7 + 13) {
            shown += viewer.Lines().Line(line).size();
        }
        start = Clock::now();
        viewer.Find(needle);
        while (viewer.Step()) {
        }
        searched.push_back(MillisecondsSince(start));
        hits = viewer.Search()->Count();
        grepped.push_back(TimeGrep(needle, path));
        if (shown == 0) {
            std::fprintf(stderr, "%s shows nothing\n", path);
        }
    }
    const double growth = double(MemoryField("VmHWM:") - before) / 1024;
    std::sort(searched.begin(), searched.end());
    std::sort(grepped.begin(), grepped.end());
    std::printf("%s: first screen %s, indexed whole %s, memory +%.1f MiB\n", path,
                Figures(firstScreen).c_str(), Figures(indexed).c_str(), growth);
    std::printf("  search for \"%s\" (%llu lines) %s, grep -F %s, ratio %.2f (target <= 2)\n", needle,
                static_cast<unsigned long long>(hits), Figures(searched).c_str(), Figures(grepped).c_str(),
                searched[searched.size() / 2] / grepped[grepped.size() / 2]);
}

#include "cli_batch.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "decode_command.h"
#include "file_system.h"
#include "standard_streams.h"
#include "utf8_path.h"

namespace logivorn {
namespace {

constexpr char kUnverifiedWarning[] = "ostrzeżenie: tekst bez sumy MD5, zdekodowany bez sprawdzenia";

enum ExitStatus { kSuccess = 0, kFailure = 1 };

using protect::Utf8Path;

struct Job {
    // As the user named it, for messages.
    std::string name;
    std::filesystem::path log;
    std::filesystem::path output;
    bool fromStandardInput = false;
    // Known before it runs: the job only reports it.
    std::string failure;
};

// What a job has to say, kept until its turn comes.
struct Outcome {
    std::string out;
    std::string err;
    bool failed = false;
};

// Every log below a folder, in the order of their paths.
std::vector<std::filesystem::path> LogsBelow(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> logs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && IsLogName(entry.path())) {
            logs.push_back(entry.path());
        }
    }
    std::sort(logs.begin(), logs.end());
    return logs;
}

Job FileJob(std::string name, std::filesystem::path log, const BatchSettings& settings)
{
    std::filesystem::path output =
        settings.output ? protect::PathFromUtf8(*settings.output) : OutputPathFor(log);
    return {std::move(name), std::move(log), std::move(output), false, {}};
}

std::vector<Job> CollectJobs(const std::vector<std::string>& names, const BatchSettings& settings)
{
    std::vector<Job> jobs;
    for (const std::string& name : names) {
        const std::filesystem::path path = protect::PathFromUtf8(name);
        std::error_code notFolder;
        if (name == "-") {
            jobs.push_back({name, {}, {}, true, {}});
        } else if (settings.recursive && std::filesystem::is_directory(path, notFolder)) {
            try {
                for (const std::filesystem::path& log : LogsBelow(path)) {
                    jobs.push_back(FileJob(protect::Utf8Path(log), log, settings));
                }
            } catch (const std::filesystem::filesystem_error& error) {
                jobs.push_back({name, path, {}, false, "Cannot read folder. " + error.code().message()});
            }
        } else {
            jobs.push_back(FileJob(name, path, settings));
        }
    }
    return jobs;
}

std::string SharedOutputMessage(const std::filesystem::path& output)
{
    return "Cannot create file \"" + Utf8Path(output) +
           "\". It holds the text of an earlier log of this command";
}

// Two logs of one command never share an output: the later one is refused.
// Names are compared as written, made absolute; outputs reached by other
// names (links, letter case) are caught by identity when run in order.
void RefuseSharedOutputs(std::vector<Job>& jobs)
{
    const std::filesystem::path here = std::filesystem::current_path();
    std::unordered_set<std::filesystem::path::string_type> claimed;
    for (Job& job : jobs) {
        if (job.fromStandardInput || !job.failure.empty()) {
            continue;
        }
        if (!claimed.insert((here / job.output).lexically_normal().native()).second) {
            job.failure = SharedOutputMessage(job.output);
        }
    }
}

// Decodes one log. A failure of standard output is left to the caller.
Outcome Run(const Job& job, bool toStdout)
{
    Outcome outcome;
    try {
        if (!job.failure.empty()) {
            throw protect::Error(job.failure);
        }
        bool verified = false;
        if (job.fromStandardInput || toStdout) {
            StandardStream out(stdout);
            if (job.fromStandardInput) {
                StandardStream in(stdin);
                verified = DecodeLog(in, 0, out);
            } else {
                verified = DecodeLogTo(job.log, out);
            }
            out.Flush();
        } else {
            const DecodedLog decoded = DecodeLogFileTo(job.log, job.output);
            verified = decoded.Verified();
            outcome.out = DecodedMessage(decoded.OutputPath()) + "\n";
        }
        if (!verified) {
            outcome.err = CliMessage(job.name, kUnverifiedWarning);
        }
    } catch (const StandardOutputError&) {
        throw;
    } catch (const std::exception& error) {
        outcome.err = CliMessage(job.name, error.what());
        outcome.failed = true;
    }
    return outcome;
}

// Tells what each job had to say, in the order of the jobs. A failure of
// standard output is reported once; it ends the batch when the texts go
// there, and otherwise only fails it, since the texts are safe in their
// files.
class Reporter {
public:
    explicit Reporter(bool toStdout) : toStdout_(toStdout) {}

    void Tell(const Outcome& outcome)
    {
        try {
            if (!outcome.out.empty() && !outputFailed_) {
                Say(outcome.out);
            }
        } catch (const StandardOutputError& error) {
            OutputFailed(error);
        }
        if (!outcome.err.empty()) {
            Complain(outcome.err);
        }
        status_ = outcome.failed ? kFailure : status_;
    }

    void OutputFailed(const StandardOutputError& error)
    {
        if (!outputFailed_) {
            Complain(CliMessage({}, error.what()));
        }
        outputFailed_ = true;
        ended_ = toStdout_;
        status_ = kFailure;
    }

    bool Ended() const { return ended_; }
    int Status() const { return status_; }

private:
    bool toStdout_;
    bool outputFailed_ = false;
    bool ended_ = false;
    int status_ = kSuccess;
};

void RunInOrder(const std::vector<Job>& jobs, bool toStdout, Reporter& reporter)
{
    std::vector<protect::FileIdentity> written;
    for (const Job& job : jobs) {
        try {
            // Also for names that differ only where the file system does
            // not tell them apart.
            const auto existing =
                job.fromStandardInput || toStdout ? std::nullopt : protect::IdentityOf(job.output);
            if (existing && std::find(written.begin(), written.end(), *existing) != written.end()) {
                Job refused = job;
                refused.failure = SharedOutputMessage(job.output);
                reporter.Tell(Run(refused, toStdout));
                continue;
            }
            const Outcome outcome = Run(job, toStdout);
            if (!outcome.failed && !toStdout && !job.fromStandardInput) {
                if (const auto identity = protect::IdentityOf(job.output)) {
                    written.push_back(*identity);
                }
            }
            reporter.Tell(outcome);
        } catch (const StandardOutputError& error) {
            reporter.OutputFailed(error);
        }
        if (reporter.Ended()) {
            return;
        }
    }
}

// Workers take the jobs in turn; this thread tells each outcome as soon as
// those before it are told. Only this thread takes stop signals.
void RunAtOnce(const std::vector<Job>& jobs, unsigned workers, Reporter& reporter)
{
    std::vector<std::optional<Outcome>> outcomes(jobs.size());
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t next = 0;
    const auto work = [&] {
        for (;;) {
            std::size_t job;
            {
                std::lock_guard lock(mutex);
                if (next == jobs.size()) {
                    return;
                }
                job = next++;
            }
            Outcome outcome = Run(jobs[job], false);
            std::lock_guard lock(mutex);
            outcomes[job] = std::move(outcome);
            finished.notify_all();
        }
    };
    std::vector<std::jthread> threads;
    {
        const protect::NewThreadsTakeNoSignals quiet;
        for (unsigned n = 0; n < workers; ++n) {
            threads.emplace_back(work);
        }
    }
    for (std::size_t job = 0; job < jobs.size(); ++job) {
        Outcome outcome;
        {
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return outcomes[job].has_value(); });
            outcome = std::move(*outcomes[job]);
            outcomes[job].reset();
        }
        reporter.Tell(outcome);
    }
}

}  // namespace

int RunBatch(const std::vector<std::string>& names, const BatchSettings& settings)
{
    std::vector<Job> jobs = CollectJobs(names, settings);
    RefuseSharedOutputs(jobs);
    Reporter reporter(settings.toStdout);
    const unsigned workers = std::min<std::size_t>(
        settings.jobs != 0 ? settings.jobs : std::max(1u, std::thread::hardware_concurrency()), jobs.size());
    const bool inOrder =
        settings.toStdout || workers <= 1 ||
        std::any_of(jobs.begin(), jobs.end(), [](const Job& job) { return job.fromStandardInput; });
    if (inOrder) {
        RunInOrder(jobs, settings.toStdout, reporter);
    } else {
        RunAtOnce(jobs, workers, reporter);
    }
    return reporter.Status();
}

}  // namespace logivorn

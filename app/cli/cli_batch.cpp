#include "cli_batch.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "batch_workers.h"
#include "decode_command.h"
#include "file_system.h"
#include "log_batch.h"
#include "messages.h"
#include "cli_options.h"
#include "output_tree.h"
#include "standard_streams.h"
#include "summary_texts.h"
#include "utf8_path.h"

namespace logivorn {
namespace {

using sys::Utf8Path;

using Job = BatchLog;

// What a job has to say, kept until its turn comes.
struct Outcome {
    std::string out;
    std::string err;
    bool failed = false;
    bool unverified = false;
    // A log, counted in the total; not a folder or archive that failed whole.
    bool counted = true;
};

// The folder -o names for the texts, made when missing (as cp makes the
// one it copies into); its folders below are made as texts need them,
// following no link that anyone left there.
std::shared_ptr<OutputTree> TextsFolder(const BatchSettings& settings)
{
    if (!settings.output || !OutputIsFolder(*settings.output)) {
        return nullptr;
    }
    const std::filesystem::path folder = sys::PathFromUtf8(*settings.output);
    std::error_code unknown;
    std::filesystem::create_directory(folder, unknown);
    return std::make_shared<OutputTree>(folder);
}

// texts: the folder -o names for the texts, if it names one.
Job FileJob(std::string name, std::filesystem::path log, const BatchSettings& settings,
            const std::shared_ptr<OutputTree>& texts)
{
    Job job{.name = std::move(name), .log = std::move(log)};
    if (texts && !job.FromStandardInput()) {
        job.output = OutputPathFor(texts->Root() / job.log.filename());
        job.tree = texts;
    } else if (settings.output && *settings.output != "-") {
        job.output = sys::PathFromUtf8(*settings.output);
        job.link = OutputLink::Follow;
    } else if (!settings.output && !settings.toStdout && !job.FromStandardInput()) {
        job.output = OutputPathFor(job.log);
    }
    return job;
}

// Where the texts of an archive's logs go: the folder named with -o, the
// folder beside the archive, or (empty) standard output.
std::filesystem::path ArchiveFolder(const std::filesystem::path& archive, const BatchSettings& settings)
{
    if (settings.output) {
        return *settings.output == "-" ? std::filesystem::path() : sys::PathFromUtf8(*settings.output);
    }
    return settings.toStdout ? std::filesystem::path() : FolderForArchive(archive);
}

std::vector<Job> CollectJobs(const std::vector<std::string>& names, const BatchSettings& settings)
{
    std::vector<Job> jobs;
    const std::shared_ptr<OutputTree> texts = TextsFolder(settings);
    for (const std::string& name : names) {
        const std::filesystem::path path = name == "-" ? std::filesystem::path() : sys::PathFromUtf8(name);
        const bool folder = !path.empty() && sys::IsFolder(path);
        if (settings.recursive && folder) {
            const std::size_t first = jobs.size();
            AppendLogsBelow(path, jobs, settings.toStdout ? TextsTo::StandardOutput : TextsTo::Files);
            for (std::size_t n = first; texts && n < jobs.size(); ++n) {
                PutTextBelow(jobs[n], texts, path);
            }
        } else if (!folder && IsArchiveName(path)) {
            AppendArchiveLogs(path, ArchiveFolder(path, settings), jobs);
        } else {
            jobs.push_back(FileJob(name, path, settings, texts));
        }
    }
    return jobs;
}

// Decodes one log. A failure of standard output is left to the caller.
Outcome Run(const Job& job)
{
    Outcome outcome;
    outcome.counted = job.countsAsLog;
    if (!job.passedOver.empty()) {
        outcome.err = CliMessage(job.name, job.passedOver);
        return outcome;
    }
    try {
        std::optional<StandardStream> in;
        if (job.FromStandardInput()) {
            in.emplace(stdin);
        }
        protect::ByteStream* input = in ? &*in : nullptr;
        LogVerdict verdict;
        if (job.ToStandardOutput()) {
            StandardStream out(stdout);
            verdict = DecodeBatchLogTo(job, out, input);
            out.Flush();
        } else {
            const DecodedLog decoded = DecodeBatchLog(job, {}, {}, {}, input);
            verdict = decoded.Verdict();
            outcome.out = DecodedMessage(decoded.OutputPath()) + "\n";
        }
        if (!verdict.Verified()) {
            outcome.err =
                CliMessage(job.name, verdict.note.empty()
                                         ? std::string(messages::kUnverifiedWarning)
                                         : std::string(messages::kUnverifiedWarning) + ": " + verdict.note);
            outcome.unverified = true;
        } else if (!verdict.note.empty()) {
            outcome.err = CliMessage(job.name, verdict.note);
        }
    } catch (const StandardOutputError&) {
        throw;
    } catch (const std::exception& error) {
        outcome.err = CliMessage(job.name, messages::FailureText(error));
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
    explicit Reporter(bool textsToStdout) : textsToStdout_(textsToStdout) {}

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
        failed_ = failed_ || outcome.failed;
        unverified_ = unverified_ || outcome.unverified;
        if (outcome.counted) {
            (outcome.failed ? logsFailed_ : decoded_) += 1;
        }
    }

    // Of several logs of which any failed, the total, last.
    void TellTotal(std::size_t logs) const
    {
        if (logs > 1 && logsFailed_ > 0) {
            Complain(std::string(kCliProgram) + ": " + BatchTally(decoded_, logs) + "\n");
        }
    }

    void OutputFailed(const StandardOutputError& error)
    {
        if (!outputFailed_) {
            Complain(CliMessage({}, messages::FailureText(error)));
        }
        outputFailed_ = true;
        ended_ = textsToStdout_;
        failed_ = true;
    }

    bool Ended() const { return ended_; }
    // A failure outweighs a warning.
    int Status() const { return failed_ ? kBatchFailed : unverified_ ? kBatchUnverified : kBatchDecoded; }

private:
    bool textsToStdout_;
    bool outputFailed_ = false;
    bool ended_ = false;
    bool failed_ = false;
    bool unverified_ = false;
    std::size_t decoded_ = 0;
    std::size_t logsFailed_ = 0;
};

void RunInOrder(const std::vector<Job>& jobs, Reporter& reporter)
{
    for (std::size_t n = 0; n < jobs.size() && !reporter.Ended(); ++n) {
        try {
            reporter.Tell(Run(jobs[n]));
        } catch (const StandardOutputError& error) {
            reporter.OutputFailed(error);
        }
    }
}

// Workers take the jobs in turn; this thread tells each outcome as soon as
// those before it are told. Only this thread takes stop signals. As many
// workers start as the system allows: with none, the jobs run here, in
// order.
void RunAtOnce(const std::vector<Job>& jobs, unsigned workers, Reporter& reporter)
{
    std::vector<std::optional<Outcome>> outcomes(jobs.size());
    std::mutex mutex;
    std::condition_variable finished;
    const BatchWorkers pool(jobs.size(), workers, [&](std::size_t job, std::size_t) {
        Outcome outcome = Run(jobs[job]);
        std::lock_guard lock(mutex);
        outcomes[job] = std::move(outcome);
        finished.notify_all();
    });
    if (pool.Started() == 0) {
        RunInOrder(jobs, reporter);
        return;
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
    RefuseClashingOutputs(jobs);
    const bool textsToStdout =
        std::any_of(jobs.begin(), jobs.end(), [](const Job& job) { return job.ToStandardOutput(); });
    const bool readsStdin =
        std::any_of(jobs.begin(), jobs.end(), [](const Job& job) { return job.FromStandardInput(); });
    Reporter reporter(textsToStdout);
    const unsigned workers = unsigned(std::min<std::size_t>(
        settings.jobs != 0 ? settings.jobs : std::max(1u, std::thread::hardware_concurrency()), jobs.size()));
    if (textsToStdout || readsStdin || workers <= 1) {
        RunInOrder(jobs, reporter);
    } else {
        RunAtOnce(jobs, workers, reporter);
    }
    reporter.TellTotal(
        std::size_t(std::count_if(jobs.begin(), jobs.end(), [](const Job& job) { return job.countsAsLog; })));
    return reporter.Status();
}

}  // namespace logivorn

#include "log_batch.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include "archive_logs.h"
#include "log_reading.h"
#include "staged_file.h"
#include "composed_names.h"
#include "file_system.h"
#include "messages.h"
#include "output_tree.h"
#include "utf8_path.h"
#include "zip_archive.h"

namespace logivorn {

using sys::Utf8Path;

namespace {

// Inner archives a batch keeps inflated from the moment they are collected
// until it ends; the rest are inflated again while their logs decode, so
// that however many a nest holds, few files are open at once.
constexpr int kMostKeptInflated = 32;
std::atomic<int> g_keptInflated{0};

// The bytes of an archive that is a file, held open.
class FileAccess final : public archive::RandomAccess {
public:
    explicit FileAccess(const sys::File& file) : file_(file), size_(file.Size().value_or(0)) {}
    std::uint64_t Size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override
    {
        return file_.ReadAt(offset, buffer, count);
    }

private:
    const sys::File& file_;
    std::uint64_t size_;
};

// The bytes of an archive that is a member of another, inflated to a scratch
// file of the user's own while held, and read there.
class InflatedMember final : public archive::RandomAccess {
public:
    InflatedMember(std::shared_ptr<const LogArchive> outer, std::size_t member, std::stop_token stop);
    ~InflatedMember() override
    {
        if (kept_) {
            kept_.reset();
            --g_keptInflated;
        }
    }
    InflatedMember(const InflatedMember&) = delete;
    InflatedMember& operator=(const InflatedMember&) = delete;

    std::uint64_t Size() const override;
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override
    {
        return file_.load()->ReadAt(offset, buffer, count);
    }
    // The bytes stay at hand while the result lives.
    std::shared_ptr<const void> Hold() const;
    // Keeps the bytes held for the archive's life, while fewer than
    // kMostKeptInflated archives are kept so.
    void KeepIfRoom(std::shared_ptr<const void> held)
    {
        if (++g_keptInflated <= kMostKeptInflated) {
            kept_ = std::move(held);
        } else {
            --g_keptInflated;
        }
    }

private:
    std::unique_ptr<sys::File> Inflate() const;

    std::shared_ptr<const LogArchive> outer_;
    std::size_t member_;
    // Ends the first inflation, while the batch is collected.
    std::stop_token stop_;
    mutable std::mutex mutex_;
    mutable std::weak_ptr<const void> held_;
    // Set while held; read by the holders' threads.
    mutable std::atomic<const sys::File*> file_{nullptr};
    std::shared_ptr<const void> kept_;
};

}  // namespace

// An archive open for the logs of a batch, which may read it from several
// threads at once: a file, held open, or a member of another such archive,
// inflated while it is held.
class LogArchive {
public:
    LogArchive(const std::filesystem::path& path, std::stop_token stop)
        : file_(sys::File::OpenForReading(path, std::move(stop))),
          bytes_(std::make_unique<FileAccess>(*file_)),
          zip_(*bytes_)
    {
    }
    // The archive a member of outer holds, inflated to read its directory.
    LogArchive(const std::shared_ptr<const LogArchive>& outer, std::size_t member, std::stop_token stop)
        : outer_(outer),
          inflated_(new InflatedMember(outer, member, std::move(stop))),
          bytes_(inflated_),
          zip_(ZipHeld(*inflated_))
    {
    }
    // The file of the archive named or found, whose rights the texts take.
    const sys::File& File() const { return outer_ ? outer_->File() : *file_; }
    const archive::ZipArchive& Zip() const { return zip_; }
    // The archive's bytes stay at hand for Zip().Open while the result lives.
    std::shared_ptr<const void> Hold() const { return inflated_ ? inflated_->Hold() : nullptr; }

private:
    // Reads the directory with the bytes held, and keeps them where there is room.
    archive::ZipArchive ZipHeld(InflatedMember& bytes)
    {
        std::shared_ptr<const void> held = bytes.Hold();
        archive::ZipArchive zip(bytes);
        bytes.KeepIfRoom(std::move(held));
        return zip;
    }

    std::shared_ptr<const LogArchive> outer_;
    std::unique_ptr<sys::File> file_;
    InflatedMember* inflated_ = nullptr;
    std::unique_ptr<archive::RandomAccess> bytes_;
    archive::ZipArchive zip_;
};

namespace {

InflatedMember::InflatedMember(std::shared_ptr<const LogArchive> outer, std::size_t member,
                               std::stop_token stop)
    : outer_(std::move(outer)), member_(member), stop_(std::move(stop))
{
}

std::uint64_t InflatedMember::Size() const
{
    return outer_->Zip().Members()[member_].size;
}

std::shared_ptr<const void> InflatedMember::Hold() const
{
    const std::lock_guard lock(mutex_);
    if (std::shared_ptr<const void> held = held_.lock()) {
        return held;
    }
    std::unique_ptr<sys::File> file = Inflate();
    file_ = file.get();
    std::shared_ptr<const void> held(file.release(), [this](const void* released) {
        const auto closed = static_cast<const sys::File*>(released);
        const std::lock_guard lock(mutex_);
        const sys::File* expected = closed;
        file_.compare_exchange_strong(expected, nullptr);
        delete closed;
    });
    held_ = held;
    return held;
}

std::unique_ptr<sys::File> InflatedMember::Inflate() const
{
    const std::shared_ptr<const void> outerHeld = outer_->Hold();
    std::unique_ptr<sys::File> scratch;
    try {
        scratch = sys::File::CreateScratch();
    } catch (const std::system_error& error) {
        ThrowScratchFailure(error);
    }
    const std::unique_ptr<protect::ByteStream> bytes = outer_->Zip().Open(outer_->Zip().Members()[member_]);
    std::vector<char> piece(64 * 1024);
    while (const std::size_t got = bytes->Read(piece.data(), piece.size())) {
        if (stop_.stop_requested()) {
            throw sys::StoppedError();
        }
        try {
            scratch->Write(piece.data(), got);
        } catch (const std::system_error& error) {
            ThrowScratchFailure(error);
        }
    }
    return scratch;
}

}  // namespace

void ThrowScratchFailure(const std::system_error& error)
{
    throw protect::Error(
        messages::FileMessage(messages::FileAction::WriteTemporaryIn, sys::TemporaryFolder(), error.code()));
}

BatchLog LogToItsText(std::filesystem::path log, TextsTo to)
{
    std::filesystem::path output = to == TextsTo::Files ? OutputPathFor(log) : std::filesystem::path();
    return {.name = Utf8Path(log), .log = std::move(log), .output = std::move(output)};
}

namespace {

// What a walk through folders finds: logs, archives, and folders it cannot
// read, with the reason.
struct Found {
    std::filesystem::path path;
    std::string unreadable;
};

void FindBelow(const std::filesystem::path& folder, std::vector<Found>& found, const Collecting& collecting)
{
    collecting.At(Utf8Path(folder), found.size());
    std::vector<sys::FolderEntry> entries;
    try {
        entries = sys::ListFolder(folder);
    } catch (const std::system_error& error) {
        found.push_back(
            {folder, messages::FileMessage(messages::FileAction::ReadFolder, folder, error.code())});
        return;
    }
    for (const sys::FolderEntry& entry : entries) {
        if (entry.kind == sys::FolderEntry::Kind::Folder) {
            FindBelow(entry.path, found, collecting);
        } else if (entry.kind == sys::FolderEntry::Kind::File &&
                   (IsLogName(entry.path) || IsArchiveName(entry.path))) {
            found.push_back({entry.path, {}});
        }
    }
}

BatchLog FailedArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                       std::string failure)
{
    // Its output only keeps the batch's texts where they were going.
    return {.name = Utf8Path(archive),
            .log = archive,
            .output = folder,
            .failure = std::move(failure),
            .countsAsLog = false};
}

}  // namespace

void Collecting::At(const std::string& where, std::size_t found) const
{
    if (stop.stop_requested()) {
        throw sys::StoppedError();
    }
    if (looking) {
        looking(where, found);
    }
}

void AppendLogsBelow(const std::filesystem::path& folder, std::vector<BatchLog>& logs, TextsTo to,
                     const Collecting& collecting)
{
    std::vector<Found> found;
    FindBelow(folder, found, collecting);
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.path < b.path; });
    const std::size_t before = logs.size();
    for (Found& entry : found) {
        if (!entry.unreadable.empty()) {
            logs.push_back({.name = Utf8Path(entry.path),
                            .log = entry.path,
                            .failure = std::move(entry.unreadable),
                            .countsAsLog = false});
        } else if (IsArchiveName(entry.path)) {
            AppendArchiveLogs(entry.path,
                              to == TextsTo::Files ? FolderForArchive(entry.path) : std::filesystem::path(),
                              logs, ArchiveFound::InFolder, collecting);
        } else {
            logs.push_back(LogToItsText(std::move(entry.path), to));
        }
    }
    // Said, rather than nothing at all: the user named the wrong folder.
    if (logs.size() == before) {
        logs.push_back({.name = Utf8Path(folder),
                        .log = folder,
                        .failure = messages::FolderWithoutLogsMessage(folder),
                        .countsAsLog = false});
    }
}

std::filesystem::path FolderForArchive(const std::filesystem::path& archive)
{
    const std::string stem = Utf8Path(archive.stem());
    // Windows drops a name's final dots and spaces: "..." would be the
    // archive's own folder there, ".." its parent everywhere.
    if (stem.find_first_not_of(". ") == std::string::npos || IsWindowsDeviceName(stem)) {
        return archive.parent_path() / sys::PathFromUtf8(SafeName("logi " + Utf8Path(archive.filename())));
    }
    return archive.parent_path() / sys::PathFromUtf8(SafeName(stem));
}

MemberOutput MemberOutputPath(const std::filesystem::path& folder, std::string_view member)
{
    const std::optional<std::string> relative = PathBelowArchive(member);
    if (!relative) {
        return {{}, messages::kUnsafeMemberName};
    }
    std::filesystem::path output = OutputPathFor(folder / sys::PathFromUtf8(*relative));
    std::error_code unknown;
    if (std::filesystem::absolute(output, unknown).native().size() > sys::LongestPath()) {
        return {{}, messages::kMemberPathTooLong};
    }
    return {std::move(output), {}};
}

namespace {

// An archive of a batch and where it lies: the one named or found at path,
// or one inside it, a member of parent.
struct ArchivePlace {
    std::filesystem::path path;
    std::shared_ptr<const LogArchive> parent{};
    std::size_t member = 0;
    // The names before its parent's members' and its own members': "" and
    // "wewn.zip: " for one in the outermost archive.
    std::string parentWay{};
    std::string way{};
    // Where its members' texts go below the outermost archive's folder:
    // "wewn/".
    std::string folderWay{};
    int depth = 1;
};

// What the archives inside an outermost one may still inflate to.
struct NestBudget {
    std::uint64_t remaining = 0;

    bool Take(std::uint64_t bytes)
    {
        if (bytes > remaining) {
            return false;
        }
        remaining -= bytes;
        return true;
    }
};

BatchLog FailedArchive(const ArchivePlace& place, const std::filesystem::path& folder, std::string failure)
{
    if (place.parent == nullptr) {
        return FailedArchive(place.path, folder, std::move(failure));
    }
    const std::string& name = place.parent->Zip().Members()[place.member].name;
    return {.name = Utf8Path(place.path) + ": " + place.parentWay + name,
            .log = place.path,
            .output = folder,
            .failure = std::move(failure),
            .archive = place.parent,
            .member = place.member,
            .within = place.parentWay,
            .countsAsLog = false};
}

// "x/wewn.zip" as a folder for its texts: "x/wewn/".
std::string FolderWayFor(std::string_view member)
{
    const std::string composed = sys::ComposedName(member);
    const std::u8string folder =
        FolderForArchive(sys::PathFromUtf8(PathBelowArchive(composed).value_or(composed))).generic_u8string();
    return std::string(folder.begin(), folder.end()) + "/";
}

void AppendLogsOf(const std::shared_ptr<const LogArchive>& open, const ArchivePlace& place,
                  const std::filesystem::path& folder, const std::shared_ptr<OutputTree>& tree,
                  std::vector<BatchLog>& logs, ArchiveFound found, NestBudget& budget,
                  const Collecting& collecting)
{
    const std::vector<archive::ZipMember>& members = open->Zip().Members();
    const std::vector<ArchiveLog> inside = LogsInArchive(open->Zip());
    for (const ArchiveLog& inArchive : inside) {
        const archive::ZipMember& member = members[inArchive.member];
        BatchLog log{.name = Utf8Path(place.path) + ": " + place.way + member.name,
                     .log = place.path,
                     .archive = open,
                     .member = inArchive.member,
                     .within = place.way,
                     .tree = tree};
        // Names a Mac wrote decomposed give texts named as anyone types them.
        MemberOutput output =
            MemberOutputPath(folder.empty() ? "." : folder, sys::ComposedName(place.folderWay + member.name));
        log.failure = inArchive.failure.empty() ? std::move(output.refusal) : inArchive.failure;
        if (log.failure.empty() && place.depth > 1 && !budget.Take(member.size)) {
            log.failure = messages::kNestBeyondReason;
        }
        if (!folder.empty()) {
            log.output = log.failure.empty() ? std::move(output.path) : folder;
        }
        logs.push_back(std::move(log));
    }
    const std::vector<std::size_t> archives = ArchivesInArchive(open->Zip());
    for (const std::size_t n : archives) {
        const archive::ZipMember& member = members[n];
        const ArchivePlace inner{.path = place.path,
                                 .parent = open,
                                 .member = n,
                                 .parentWay = place.way,
                                 .way = place.way + member.name + ": ",
                                 .folderWay = place.folderWay + FolderWayFor(member.name),
                                 .depth = place.depth + 1};
        if (inner.depth > kMostNestedArchives) {
            logs.push_back(FailedArchive(inner, folder, messages::kNestedTooDeep));
            continue;
        }
        if (std::string refusal = MemberRefusal(member); !refusal.empty()) {
            logs.push_back(FailedArchive(inner, folder, std::move(refusal)));
            continue;
        }
        if (!budget.Take(member.size)) {
            logs.push_back(FailedArchive(inner, folder, messages::kNestBeyondReason));
            continue;
        }
        std::shared_ptr<const LogArchive> nested;
        try {
            collecting.At(Utf8Path(place.path) + ": " + place.way + member.name, logs.size());
            nested = std::make_shared<const LogArchive>(open, n, collecting.stop);
        } catch (const sys::StoppedError&) {
            throw;
        } catch (const std::exception& error) {
            logs.push_back(FailedArchive(inner, folder, messages::FailureText(error)));
            continue;
        }
        // Opened like a folder: one without logs is passed over as one is.
        AppendLogsOf(nested, inner, folder, tree, logs, ArchiveFound::InFolder, budget, collecting);
    }
    const bool holdsLogs = !inside.empty() || !archives.empty();
    if (std::string failure = ArchiveFailure(open->Zip(), holdsLogs, found == ArchiveFound::Named);
        !failure.empty()) {
        logs.push_back(FailedArchive(place, folder, std::move(failure)));
    }
}

}  // namespace

void AppendArchiveLogs(const std::filesystem::path& archive, const std::filesystem::path& folder,
                       std::vector<BatchLog>& logs, ArchiveFound found, const Collecting& collecting)
{
    collecting.At(Utf8Path(archive), logs.size());
    std::shared_ptr<const LogArchive> open;
    try {
        open = std::make_shared<const LogArchive>(archive, collecting.stop);
    } catch (const sys::StoppedError&) {
        throw;
    } catch (const archive::ZipError& error) {
        logs.push_back(FailedArchive(archive, folder, error.what()));
        return;
    } catch (const std::system_error& error) {
        logs.push_back(FailedArchive(
            archive, folder, messages::FileMessage(messages::FileAction::Open, archive, error.code())));
        return;
    } catch (const std::exception& error) {
        logs.push_back(FailedArchive(archive, folder, messages::FailureText(error)));
        return;
    }
    // The archive's own folder is where the user put it; the folder for its
    // texts is part of the tree, as any folder below the one the user named.
    std::shared_ptr<OutputTree> tree;
    if (!folder.empty()) {
        tree = std::make_shared<OutputTree>(folder == FolderForArchive(archive) ? archive.parent_path()
                                                                                : folder);
    }
    const std::uint64_t size = open->File().Size().value_or(0);
    NestBudget budget{archive::kZipRatioFreeBytes +
                      std::min(size, UINT64_MAX / archive::kZipMaxRatio) * archive::kZipMaxRatio};
    AppendLogsOf(open, {.path = archive}, folder, tree, logs, found, budget, collecting);
}

std::vector<BatchLog> CollectLogs(const std::vector<std::filesystem::path>& paths,
                                  const Collecting& collecting)
{
    std::vector<BatchLog> logs;
    for (const std::filesystem::path& path : paths) {
        if (sys::IsFolder(path)) {
            AppendLogsBelow(path, logs, TextsTo::Files, collecting);
        } else if (IsArchiveName(path)) {
            AppendArchiveLogs(path, FolderForArchive(path), logs, ArchiveFound::Named, collecting);
        } else {
            logs.push_back(LogToItsText(path));
        }
    }
    RefuseClashingOutputs(logs);
    return logs;
}

namespace {

const archive::ZipMember& MemberOf(const BatchLog& log)
{
    return log.archive->Zip().Members()[log.member];
}

}  // namespace

std::string MemberName(const BatchLog& log)
{
    return log.InArchive() ? log.within + MemberOf(log).name : std::string();
}

std::uint64_t LogSize(const BatchLog& log)
{
    if (log.InArchive()) {
        return MemberOf(log).size;
    }
    std::error_code unknown;
    const std::uintmax_t size = std::filesystem::file_size(log.log, unknown);
    return unknown ? 0 : size;
}

void PutTextBelow(BatchLog& log, const std::shared_ptr<OutputTree>& tree, const std::filesystem::path& from)
{
    if (log.output.empty()) {
        return;
    }
    const std::filesystem::path relative = log.output.lexically_relative(from);
    log.output =
        tree->Root() / (relative.empty() || *relative.begin() == ".." ? log.output.filename() : relative);
    log.link = OutputLink::Replace;
    log.tree = tree;
}

bool CanMakeTextsIn(const std::filesystem::path& folder)
{
    try {
        const sys::StagedFile probe(folder / "logivorn.txt");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

void RaiseKnownFailure(const BatchLog& log)
{
    if (!log.failure.empty()) {
        throw protect::Error(log.failure);
    }
}

protect::ByteStream& StandardInput(protect::ByteStream* input)
{
    if (input == nullptr) {
        throw std::logic_error("a log from standard input comes with no stream");
    }
    return *input;
}

}  // namespace

DecodedLog DecodeBatchLog(const BatchLog& log, const ReadProgress& progress, std::stop_token stop,
                          const Decoder& beside, protect::ByteStream* input)
{
    RaiseKnownFailure(log);
    if (log.FromStandardInput()) {
        return DecodeLogStreamTo(StandardInput(input), 0, log.output, log.link);
    }
    if (!log.InArchive()) {
        if (beside && !log.tree) {
            return beside(log.log, progress, std::move(stop));
        }
        return DecodeLogFileTo(log.log, log.output, log.link, progress, std::move(stop),
                               log.tree ? log.tree->FolderFor(log.output) : nullptr);
    }
    const archive::ZipMember& member = MemberOf(log);
    const std::shared_ptr<const void> held = log.archive->Hold();
    const std::unique_ptr<protect::ByteStream> stream = log.archive->Zip().Open(member);
    return DecodeLogStreamTo(*stream, member.size, log.output, log.link, &log.archive->File(), progress,
                             log.tree->FolderFor(log.output));
}

LogVerdict DecodeBatchLogTo(const BatchLog& log, protect::ByteStream& output, protect::ByteStream* input)
{
    RaiseKnownFailure(log);
    if (log.FromStandardInput()) {
        return DecodeLog(StandardInput(input), 0, output);
    }
    if (!log.InArchive()) {
        return DecodeLogTo(log.log, output);
    }
    const archive::ZipMember& member = MemberOf(log);
    const std::shared_ptr<const void> held = log.archive->Hold();
    return DecodeLog(*log.archive->Zip().Open(member), member.size, output);
}

namespace {

// Whether a file is a text this program wrote: UTF-8 with a byte-order
// mark, whose first line is not the hexadecimal line of a log (which an
// editor may have saved with a mark).
bool IsDecodedText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string head(4096, '\0');
    file.read(head.data(), std::streamsize(head.size()));
    head.resize(std::size_t(file.gcount()));
    if (!head.starts_with("\xEF\xBB\xBF")) {
        return false;
    }
    const std::string_view line = std::string_view(head).substr(3, head.find_first_of("\r\n", 3) - 3);
    return line.empty() || !std::all_of(line.begin(), line.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

// Files named beside logs whose texts they are ("*" in a folder decoded
// before) are passed over rather than refused as logs, and the logs decode
// again; a file that is no text of ours is kept from being replaced as
// before.
void PassOverOwnTexts(std::vector<BatchLog>& logs, std::map<sys::FileIdentity, std::size_t>& inputs)
{
    for (BatchLog& log : logs) {
        if (log.ToStandardOutput() || !log.failure.empty()) {
            continue;
        }
        const auto identity = sys::IdentityOf(log.output);
        const auto input = identity ? inputs.find(*identity) : inputs.end();
        if (input == inputs.end() || &logs[input->second] == &log) {
            continue;
        }
        BatchLog& text = logs[input->second];
        if (!text.InArchive() && !IsLogName(text.log) && IsDecodedText(text.log)) {
            text.passedOver = messages::OwnTextPassedOverMessage(log.name);
            text.countsAsLog = false;
            inputs.erase(input);
        }
    }
}

}  // namespace

void RefuseClashingOutputs(std::vector<BatchLog>& logs)
{
    std::map<sys::FileIdentity, std::size_t> inputs;
    for (std::size_t n = 0; n < logs.size(); ++n) {
        if (!logs[n].FromStandardInput() && logs[n].failure.empty()) {
            if (const auto identity = sys::IdentityOf(logs[n].log)) {
                inputs.emplace(*identity, n);
            }
        }
    }
    PassOverOwnTexts(logs, inputs);
    // The logs whose texts go to files, and those files.
    std::vector<std::size_t> written;
    std::vector<std::filesystem::path> outputs;
    for (std::size_t n = 0; n < logs.size(); ++n) {
        if (!logs[n].ToStandardOutput() && logs[n].failure.empty() && logs[n].passedOver.empty()) {
            written.push_back(n);
            outputs.push_back(logs[n].output);
        }
    }
    const std::vector<std::optional<sys::FilePlace>> places = sys::PlacesOf(outputs);
    std::set<sys::FilePlace> claimed;
    for (std::size_t k = 0; k < written.size(); ++k) {
        const std::size_t n = written[k];
        BatchLog& log = logs[n];
        const std::optional<sys::FilePlace>& place = places[k];
        if (!place) {
            continue;
        }
        if (!claimed.insert(*place).second) {
            log.failure = messages::HoldsAnEarlierTextMessage(Utf8Path(log.output));
        } else if (const auto input = inputs.find(place->identity);
                   place->name.empty() && input != inputs.end() && input->second != n) {
            log.failure = messages::IsAnotherLogMessage(Utf8Path(log.output));
        }
    }
}

}  // namespace logivorn

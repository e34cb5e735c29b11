/*
 * Finds, and makes where missing, the folder for each output path by walking from the root one
 * name at a time. Each folder it made is recorded so the destructor can remove those left empty.
 * The last folder reached is cached so that consecutive outputs in one folder skip the walk.
 */
#include "output_tree.h"

#include <system_error>

#include "streams.h"
#include "utf8_path.h"

namespace logivorn {

OutputTree::OutputTree(std::filesystem::path root) : root_(std::move(root)) {}

OutputTree::~OutputTree()
{
    // The cached open folder is let go before any folder of the tree is removed.
    last_.reset();
    // made_ lists a folder after those holding it, so walking it backward removes "a/b" before
    // "a", and "a" can go once "a/b" has emptied it.
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) {
        try {
            // Each removal walks again from the root, entering each parent without following a
            // link.
            std::shared_ptr<const sys::Folder> parent = sys::Folder::Open(root_);
            bool made = false;
            for (const std::filesystem::path& name : folder->parent_path()) {
                parent = parent->Enter(name, made);
            }
            parent->RemoveIfEmpty(folder->filename());
        } catch (const std::exception&) {
            // Left as it is: someone changed the tree meanwhile.
        }
    }
}

std::shared_ptr<const sys::Folder> OutputTree::FolderFor(const std::filesystem::path& output)
{
    // The output's folder relative to the root, where an empty root means the current folder; root
    // "out" and output "out/x/y.txt" give "x", and a file directly in the root gives ".".
    const std::filesystem::path below = output.parent_path().lexically_relative(root_.empty() ? "." : root_);
    {
        const std::lock_guard lock(mutex_);
        if (last_ && below == lastBelow_) {
            return last_;
        }
    }
    // Names entered so far below the root; used for made_ and, on a link, to name it.
    std::filesystem::path reached;
    try {
        std::error_code ignored;
        // The root the user named may be missing, and may be reached through
        // links, as cp and tar allow.
        std::filesystem::create_directories(root_, ignored);
        std::shared_ptr<const sys::Folder> folder = sys::Folder::Open(root_);
        for (const std::filesystem::path& name : below) {
            if (name == ".") {
                continue;
            }
            reached /= name;
            bool made = false;
            folder = folder->Enter(name, made);
            // Only folders made by this walk are recorded, so the destructor never removes one
            // that was already there.
            if (made) {
                const std::lock_guard lock(mutex_);
                made_.push_back(reached);
            }
        }
        // The lock is not held during the walk, so two threads may both walk to the same folder;
        // the last one to get here sets the cache.
        const std::lock_guard lock(mutex_);
        lastBelow_ = below;
        last_ = folder;
        return folder;
    } catch (const sys::LinkedFolder&) {
        // reached ends with the name that turned out to be a link.
        const std::string link = sys::Utf8Path(root_.empty() ? reached : root_ / reached);
        throw sys::FileError(
            messages::FileMessage(
                messages::FileAction::Create, output,
                "\"" + link + "\" is a link, which is never followed inside the output folder"),
            std::make_error_code(std::errc::too_many_symbolic_link_levels));
    } catch (const std::system_error& error) {
        throw sys::FileError(messages::CannotCreateFileMessage(output, error.code()), error.code());
    }
}

}  // namespace logivorn

#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "file_system.h"

namespace logivorn {

// The folders below a root (the folder the user named, or the one holding
// an archive) where the texts of an archive's logs go. Each folder below the
// root is made or entered without following a link, so that no text is
// written through a link that anyone left in the tree; the root itself may
// be one. Folders made for texts that were never written are removed, when
// left empty, as the last log of the tree goes away.
class OutputTree {
public:
    explicit OutputTree(std::filesystem::path root);
    ~OutputTree();
    OutputTree(const OutputTree&) = delete;
    OutputTree& operator=(const OutputTree&) = delete;

    // The folder that will hold output, a path below the root, held open:
    // made where missing. Raises sys::FileError naming output, and for
    // a link on the way the link too.
    std::shared_ptr<const sys::Folder> FolderFor(const std::filesystem::path& output);
    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
    std::mutex mutex_;
    // Below the root, in the order made: a folder after those holding it.
    std::vector<std::filesystem::path> made_;
    // The folder given last, kept open: an archive's logs mostly come
    // folder by folder, and each walk from the root costs a call a level.
    std::filesystem::path lastBelow_;
    std::shared_ptr<const sys::Folder> last_;
};

}  // namespace logivorn

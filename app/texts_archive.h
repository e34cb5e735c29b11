#pragma once

// A batch's texts as one zip archive, to go on by mail in one attachment.

#include <filesystem>
#include <string>
#include <vector>

#include "window_batch.h"

namespace logivorn {

// Whether the summary has texts to pack.
bool HasTexts(const BatchSummary& summary);

// Where the archive is offered to go: beside the texts, as "teksty.zip".
std::filesystem::path DefaultTextsArchive(const BatchSummary& summary);

// Each text's name in the archive: its path from the summary's folder,
// each part a name every system takes, "/" between; a name met twice gets
// " (2)" and on before its extension.
std::vector<std::string> TextsArchiveNames(const BatchSummary& summary);

// Writes the summary's texts (of its decoded rows) as one zip archive to
// destination, which holds its old content until the new one is whole.
// Raises what failed, naming the file.
void PackTexts(const BatchSummary& summary, const std::filesystem::path& destination);

}  // namespace logivorn

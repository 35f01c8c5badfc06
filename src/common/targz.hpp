#pragma once
// Unpacking a gzip-compressed tar archive into a folder with libarchive, never writing outside
// that folder.
//
// What is refused (the entry is skipped, the rest is unpacked):
//   - a name that is absolute or has a ".." part;
//   - a name below a symbolic link (an earlier entry or one already in the folder);
//   - a symbolic link whose target is absolute or could resolve outside the folder;
//   - a hard link whose target name is absolute or has a ".." part;
//   - devices, pipes and sockets.
// What is kept: files, folders and the links above, the entries' modification times and their
// permission bits without setuid, setgid, sticky and group/other write; the owner can always read
// and write what was unpacked (folders also enter), so the folder can be removed later.
// Ownership, extended attributes, ACLs and file flags are never applied.
#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace hv {

// Creates `target` when missing and unpacks every entry of `archive` below it, overwriting
// existing files. Failures: the operating system's text alone when the archive cannot be
// opened; "unpack {archive}: {text}" when reading or writing fails.
Status targz_unpack(const std::filesystem::path& archive, const std::filesystem::path& target);

// The test a symbolic link's target passes: relative, with any ".." parts only at its start and
// no more of them than `link_depth` (the number of folders between the unpack folder and the
// link). Resolved from real folders (links below links are refused), such a target stays in the
// folder even when it passes through other links that pass this test.
bool symlink_target_stays_inside(std::string_view target, std::size_t link_depth);

}  // namespace hv

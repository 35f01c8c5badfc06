#pragma once
// The mark every build of the launcher carries: a fixed text in an ELF section of its own. Read
// from the file's bytes, it tells a launcher of ours from any other program without running it.
#include <filesystem>
#include <string_view>

namespace hv {

inline constexpr std::string_view kLauncherMarkSection = "hv_launcher_mark";
// Stored with its terminating NUL.
inline constexpr std::string_view kLauncherMark = "HALVOREN launcher net.halvoren.shell";

// Whether the file is a 64-bit little-endian ELF file whose section "hv_launcher_mark" holds
// exactly the mark. Any read or format error answers false.
bool launcher_mark_in(const std::filesystem::path& file);

}  // namespace hv

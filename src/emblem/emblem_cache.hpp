#pragma once
// The emblem cache: one folder per picture address under "emblems" in the data folder, holding
// the sheets "em<size>.png", the picture as "source" and the record "meta.json".
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"

namespace hv {

using EmblemLog = std::function<void(std::string_view)>;

// The first 8 bytes of SHA-256 of the address as 16 lower-case hexadecimal digits.
std::string emblem_key(std::string_view address);
std::filesystem::path emblem_root(const std::filesystem::path& data_dir);
std::filesystem::path emblem_dir(const std::filesystem::path& data_dir, std::string_view address);
// The record of a folder, or none when it is missing or no JSON.
std::optional<json> read_meta(const std::filesystem::path& folder);
// Writes the record compactly, keys in ascending order.
Status write_meta(const std::filesystem::path& folder, const json& meta);
std::uint64_t unix_now();
// The page's view of a record: "key", "rev", "frames", "cols", "rows", "delays", "sizes" and
// "color", null where the record lacks one.
json emblem_info(const json& meta);
// True when "em<size>.png" is in the folder for every size of the list.
bool sheets_present(const std::filesystem::path& folder, std::span<const std::uint32_t> sizes);
// The sizes a record names, or none when "sizes" is not a list of sheet sizes.
std::optional<std::vector<std::uint32_t>> meta_sizes(const json& meta);
// The first 6 bytes of SHA-256 of the bytes as 12 lower-case hexadecimal digits.
std::string picture_rev(std::string_view bytes);
// Writes the bytes to "<name>.part" in the folder and moves that over "<name>".
Status sheet_store(const std::filesystem::path& folder, const std::string& name, std::span<const std::uint8_t> bytes);

// Builds the emblem of a picture into its folder: the sheets, "source" and the built record,
// which it answers. Failures of the picture itself are logged "emblem <url>: <text>".
Result<json> emblem_build(const std::filesystem::path& folder, const std::string& url, std::string_view bytes,
                          const std::optional<std::string>& etag, const std::optional<std::string>& modified,
                          const EmblemLog& log);

}  // namespace hv

/*
 * Finds entries of the asset table by binary search, decompresses one on request and joins the
 * script hashes of a page. Both searches rely on the table's lists being sorted by key in byte
 * order; an unsorted list would make existing keys look absent. No decompressed data is kept
 * between calls.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>

namespace hv {

const AssetEntry* asset_find(const AssetTable& table, std::string_view key) {
  auto it = std::lower_bound(table.entries.begin(), table.entries.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  // lower_bound yields the first key that is not less than the wanted one, which may be a
  // different key, hence the equality test.
  if (it == table.entries.end() || it->key != key) return nullptr;
  return &*it;
}

Result<std::string> asset_bytes(const AssetEntry& entry) {
  // The unique_ptr releases the decoder on each return path, after the error text below has been
  // built from it.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return fail(fmt::format("asset {}: brotli decoder unavailable", entry.key));

  std::string out(entry.original_size, '\0');
  std::size_t avail_in = entry.size;
  const uint8_t* next_in = entry.data;
  std::size_t avail_out = out.size();
  uint8_t* next_out = reinterpret_cast<uint8_t*>(out.data());
  // One call has to do all the work, since the whole input and a buffer of exactly the recorded
  // size are supplied. Anything but a full, exact fit is an error.
  BrotliDecoderResult r =
      BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
  switch (r) {
    case BROTLI_DECODER_RESULT_SUCCESS:
      // Unfilled output would otherwise reach the caller as trailing zero bytes.
      if (avail_out != 0)
        return fail(fmt::format("asset {}: brotli stream shorter than its recorded size", entry.key));
      if (avail_in != 0)
        return fail(fmt::format("asset {}: trailing bytes after the brotli stream", entry.key));
      return out;
    case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
      return fail(fmt::format("asset {}: brotli stream longer than its recorded size", entry.key));
    case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      return fail(fmt::format("asset {}: brotli stream truncated", entry.key));
    case BROTLI_DECODER_RESULT_ERROR:
    default:
      return fail(fmt::format("asset {}: corrupt brotli stream ({})", entry.key,
                              BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get()))));
  }
}

std::string script_src_hashes(const AssetTable& table, std::string_view key) {
  auto page = std::lower_bound(table.html_hashes.begin(), table.html_hashes.end(), key,
                               [](const HtmlScriptHashes& h, std::string_view k) { return h.key < k; });
  // A page needs its own entry here, even with an empty list, to receive the global hashes;
  // without one the result is empty.
  if (page == table.html_hashes.end() || page->key != key) return {};
  std::string out;
  auto add = [&](std::string_view h) {
    if (!out.empty()) out += ' ';
    out += h;
  };
  for (auto h : table.script_hashes) add(h);
  for (auto h : page->hashes) add(h);
  return out;
}

}  // namespace hv

/*
 * Places the mark in an ELF section of this program and looks for the same section in the bytes of
 * a given file. The reader goes from the ELF header to the section headers, then to the table of
 * section names, and last to the contents of the section whose name matches. Counts and sizes come
 * from the file, so they are bounded before they size a buffer, and a short read ends the search
 * with false.
 */
#include "shell/launcher_mark.hpp"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace hv {

// The mark itself. `used` and `retain` keep it through the compiler and the linker's garbage
// collection of sections; the section's name is what the reader below looks for.
[[gnu::used, gnu::retain, gnu::section("hv_launcher_mark")]] const char kLauncherMarkBytes[] =
    "HALVOREN launcher net.halvoren.shell";
// The array counts the literal's closing NUL and the view does not: 37 bytes against 36
// characters. Only lengths are compared, so a new wording must be entered in both places.
static_assert(sizeof kLauncherMarkBytes == kLauncherMark.size() + 1);

namespace {

template <typename T>
T read_le(const unsigned char* p) {
  T v = 0;
  // Lowest byte first, whatever the machine's own order: the bytes 34 12 give 0x1234.
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(p[i]) << (8 * i);
  return v;
}

bool read_at(std::ifstream& in, std::uint64_t offset, void* out, std::size_t size) {
  // A seek does nothing on a stream whose failbit an earlier read has set.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
  return in.good() && static_cast<std::size_t>(in.gcount()) == size;
}

// An ELF64 section header's fields this reader needs.
struct Section {
  std::uint32_t name;
  std::uint32_t type;
  std::uint64_t offset;
  std::uint64_t size;
};

constexpr std::uint32_t kNoBits = 8;  // SHT_NOBITS: no bytes in the file

}  // namespace

bool launcher_mark_in(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  unsigned char eh[64];
  if (!read_at(in, 0, eh, sizeof eh)) return false;
  if (std::memcmp(eh, "\x7f" "ELF", 4) != 0 || eh[4] != 2 || eh[5] != 1) return false;
  const auto shoff = read_le<std::uint64_t>(eh + 0x28);
  const auto shentsize = read_le<std::uint16_t>(eh + 0x3a);
  const auto shnum = read_le<std::uint16_t>(eh + 0x3c);
  const auto shstrndx = read_le<std::uint16_t>(eh + 0x3e);
  // Entries may be longer than the 64 bytes read from each, so the loop steps by the file's own
  // entry size.
  if (shoff == 0 || shentsize < 64 || shnum == 0 || shnum > 4096 || shstrndx >= shnum) return false;

  std::vector<Section> sections(shnum);
  for (std::uint16_t i = 0; i < shnum; ++i) {
    unsigned char sh[64];
    if (!read_at(in, shoff + std::uint64_t(i) * shentsize, sh, sizeof sh)) return false;
    sections[i] = {read_le<std::uint32_t>(sh), read_le<std::uint32_t>(sh + 4), read_le<std::uint64_t>(sh + 0x18),
                   read_le<std::uint64_t>(sh + 0x20)};
  }
  const Section& names = sections[shstrndx];
  if (names.type == kNoBits || names.size == 0 || names.size > (1u << 20)) return false;
  std::string table(names.size, '\0');
  if (!read_at(in, names.offset, table.data(), table.size())) return false;

  const std::string want = std::string(kLauncherMark) + '\0';
  for (const Section& s : sections) {
    if (s.name >= table.size()) continue;
    // The string's own NUL after its last byte stops a name that the table leaves unterminated.
    if (std::string_view(table.c_str() + s.name) != kLauncherMarkSection) continue;
    if (s.type == kNoBits || s.size != want.size()) return false;
    std::string bytes(want.size(), '\0');
    return read_at(in, s.offset, bytes.data(), bytes.size()) && bytes == want;
  }
  return false;
}

}  // namespace hv

/*
 * Names a picture's format by comparing fixed byte patterns, without decoding anything.
 * image_format runs the tests in order and the first match wins; its answer can then be given to
 * image_format_name for a text or to image_format_accepted for the decision. An input too short
 * for a pattern simply fails that test.
 */
#include "emblem/image_format.hpp"

#include <cstring>

namespace hv {
using namespace std::string_view_literals;
namespace {

bool starts(std::span<const std::uint8_t> b, std::string_view magic, std::size_t at = 0) {
  // The size test comes first, so memcmp never reads past the end.
  return b.size() >= at + magic.size() && std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
}

bool pnm(std::span<const std::uint8_t> b) {
  // "P", a digit from 1 to 7 and then white space: "P6\n" passes, "P8\n" and "P6x" do not.
  if (b.size() < 3 || b[0] != 'P' || b[1] < '1' || b[1] > '7') return false;
  return b[2] == ' ' || b[2] == '\t' || b[2] == '\n' || b[2] == '\r';
}

bool avif(std::span<const std::uint8_t> b) {
  // The first four bytes hold the box length, so "ftyp" sits at 4 and the major brand at 8. Only
  // that brand is compared, not the compatible brands after it.
  if (!starts(b, "ftyp", 4) || b.size() < 12) return false;
  return starts(b, "avif", 8) || starts(b, "avis", 8);
}

bool pcx(std::span<const std::uint8_t> b) {
  // PCX has just one fixed leading byte, so the version, encoding and bits per pixel are tested
  // too, and a full 128-byte header is required.
  return b.size() >= 128 && b[0] == 0x0A && b[1] <= 5 && b[2] == 1 &&
         (b[3] == 1 || b[3] == 2 || b[3] == 4 || b[3] == 8);
}

// TGA has no leading magic; the version 2 footer at the end names it.
bool tga(std::span<const std::uint8_t> b) {
  // The length is given because the signature ends in a NUL that belongs to it. The whole footer
  // is 26 bytes: two 4-byte offsets, then these 18.
  constexpr std::string_view footer{"TRUEVISION-XFILE.\0", 18};
  return b.size() >= 26 && std::memcmp(b.data() + b.size() - 18, footer.data(), 18) == 0;
}

}  // namespace

ImageFormat image_format(std::span<const std::uint8_t> b) {
  using F = ImageFormat;
  if (starts(b, "\x89PNG\r\n\x1a\n")) return F::png;
  if (starts(b, "\xff\xd8\xff")) return F::jpeg;
  if (starts(b, "GIF87a") || starts(b, "GIF89a")) return F::gif;
  if (starts(b, "RIFF") && starts(b, "WEBP", 8)) return F::webp;
  if (starts(b, "BM")) return F::bmp;
  // The sv suffix keeps the NUL bytes in the pattern. As a plain C string "\0\0\1\0" below would
  // be empty and match every input.
  if (starts(b, "II*\0"sv) || starts(b, "MM\0*"sv)) return F::tiff;
  if (starts(b, "DDS ")) return F::dds;
  if (starts(b, "\0\0\1\0"sv) || starts(b, "\0\0\2\0"sv)) return F::ico;
  if (starts(b, "#?RADIANCE") || starts(b, "#?RGBE")) return F::hdr;
  if (starts(b, "\x76\x2f\x31\x01")) return F::openexr;
  if (starts(b, "farbfeld")) return F::farbfeld;
  if (starts(b, "qoif")) return F::qoi;
  if (avif(b)) return F::avif;
  if (pnm(b)) return F::pnm;
  if (pcx(b)) return F::pcx;
  // Tested last, since it looks only at the end of the data and says nothing about how the data
  // begins.
  if (tga(b)) return F::tga;
  return F::unknown;
}

std::string_view image_format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::png: return "Png";
    case ImageFormat::jpeg: return "Jpeg";
    case ImageFormat::gif: return "Gif";
    case ImageFormat::webp: return "WebP";
    case ImageFormat::bmp: return "Bmp";
    case ImageFormat::pnm: return "Pnm";
    case ImageFormat::tiff: return "Tiff";
    case ImageFormat::tga: return "Tga";
    case ImageFormat::dds: return "Dds";
    case ImageFormat::ico: return "Ico";
    case ImageFormat::hdr: return "Hdr";
    case ImageFormat::openexr: return "OpenExr";
    case ImageFormat::farbfeld: return "Farbfeld";
    case ImageFormat::avif: return "Avif";
    case ImageFormat::qoi: return "Qoi";
    case ImageFormat::pcx: return "Pcx";
    case ImageFormat::unknown: break;
  }
  return "";
}

bool image_format_accepted(ImageFormat format) {
  switch (format) {
    case ImageFormat::png:
    case ImageFormat::jpeg:
    case ImageFormat::gif:
    case ImageFormat::webp:
    case ImageFormat::bmp: return true;
    // A format added to the enum is refused until it is listed above.
    default: return false;
  }
}

}  // namespace hv

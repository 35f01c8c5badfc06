// JPEG through libjpeg-turbo. Its fatal errors and a premature end of the data come back as the
// library's message text; a progressive file is held to a bounded number of scans.
// jpeglib.h needs size_t and FILE declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "emblem/decoders.hpp"

namespace hv {
namespace {

constexpr int kScansMax = 500;

struct JpegJob {
  jpeg_error_mgr err{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = {};
  Picture picture;
  std::vector<std::uint8_t> row;
  Bytes bytes;
  FrameSink* sink = nullptr;
  PictureSize size;
  bool size_refused = false;
  bool over_budget = false;
};

JpegJob* job_of(j_common_ptr cinfo) { return reinterpret_cast<JpegJob*>(cinfo->err); }

[[noreturn]] void on_error_exit(j_common_ptr cinfo) {
  JpegJob* job = job_of(cinfo);
  cinfo->err->format_message(cinfo, job->message);
  std::longjmp(job->jump, 1);
}

// Warnings are ignored, except the end of the data before the picture's end: the library would
// fill the rest with grey and call it a success.
void on_emit_message(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) on_error_exit(cinfo);
}

void on_progress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (cinfo->is_decompressor && d->input_scan_number > kScansMax) {
    JpegJob* job = job_of(cinfo);
    std::snprintf(job->message, sizeof job->message, "progressive JPEG with more than %d scans", kScansMax);
    std::longjmp(job->jump, 1);
  }
}

// Everything that changes after setjmp lives in the job, outside this function's locals.
bool run(JpegJob& job, jpeg_decompress_struct& cinfo) {
  cinfo.err = jpeg_std_error(&job.err);
  job.err.error_exit = on_error_exit;
  job.err.emit_message = on_emit_message;
  if (setjmp(job.jump)) return false;
  jpeg_create_decompress(&cinfo);
  job.progress.progress_monitor = on_progress;
  cinfo.progress = &job.progress;
  jpeg_mem_src(&cinfo, job.bytes.data(), static_cast<unsigned long>(job.bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  job.size = {cinfo.image_width, cinfo.image_height};
  if (!check_picture_size(cinfo.image_width, cinfo.image_height)) {
    job.size_refused = true;
    return false;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  if (!job.sink->may_decode(cinfo.image_width, cinfo.image_height)) {
    job.over_budget = true;
    return true;
  }
  jpeg_start_decompress(&cinfo);
  const std::size_t w = cinfo.output_width;
  job.picture.width = static_cast<int>(cinfo.output_width);
  job.picture.height = static_cast<int>(cinfo.output_height);
  job.picture.rgba.resize(w * cinfo.output_height * 4);
  job.row.resize(w * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    std::uint8_t* out = &job.picture.rgba[cinfo.output_scanline * w * 4];
    JSAMPROW rows[1] = {job.row.data()};
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) ERREXIT(&cinfo, JERR_INPUT_EOF);
    if (cmyk) {
      // Adobe writes CMYK inverted: each ink value is already the amount of light kept.
      for (std::size_t x = 0; x < w; ++x) {
        const unsigned k = job.row[x * 4 + 3];
        for (int c = 0; c < 3; ++c) out[x * 4 + c] = static_cast<std::uint8_t>(job.row[x * 4 + c] * k / 255);
        out[x * 4 + 3] = 255;
      }
    } else {
      std::memcpy(out, job.row.data(), w * 4);
    }
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

}  // namespace

Result<PictureSize> decode_jpeg(Bytes bytes, FrameSink& sink) {
  JpegJob job;
  job.bytes = bytes;
  job.sink = &sink;
  jpeg_decompress_struct cinfo{};
  const bool ok = run(job, cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (job.size_refused) {
    auto refused = check_picture_size(job.size.width, job.size.height);
    return fail(refused.error());
  }
  if (!ok) return fail(job.message);
  if (job.over_budget) return job.size;
  sink.add(std::move(job.picture), 100);
  return job.size;
}

}  // namespace hv

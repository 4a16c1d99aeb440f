/*
 * Decodes PNG or JPEG bytes in memory into tightly packed RGBA, four bytes per pixel.
 * DecodeImageBytes picks the decoder by the leading bytes. Either decoder reads the header first,
 * passes the dimensions through CheckSize, and then allocates the output and decodes into it.
 * libpng reports failure by return value, while libjpeg's errors jump out of its calls, which is
 * why the JPEG path is split into small steps.
 */
#include "engine/assets/image_decode.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <png.h>

namespace engine {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The length is tested before the bytes, so shorter input is never read past its end.
bool IsPng(const uint8_t* d, size_t n) { return n >= 8 && std::memcmp(d, kPngSignature, 8) == 0; }
bool IsJpeg(const uint8_t* d, size_t n) { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }

// Returns false so that callers can report and leave in one statement; a null `error` drops the
// text.
bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// The cap and the buffer size, from the header's dimensions alone.
bool CheckSize(uint32_t w, uint32_t h, int64_t maxPixels, std::string* error) {
  if (w == 0 || h == 0) return Fail(error, "image has no pixels");
  // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and pass the cap. A
  // negative cap counts as 0 and refuses every image.
  const uint64_t pixels = uint64_t{w} * h;
  if (pixels > static_cast<uint64_t>(maxPixels < 0 ? 0 : maxPixels))
    return Fail(error, "image of " + std::to_string(w) + "x" + std::to_string(h) + " exceeds the pixel cap of " +
                           std::to_string(maxPixels));
  // libpng takes the row stride as a signed 32-bit value; the same bound suits both decoders.
  if (pixels * 4 > 0x7fffffffu) return Fail(error, "image of " + std::to_string(w) + "x" + std::to_string(h) + " is too large");
  return true;
}

bool DecodePng(const uint8_t* data, size_t size, int64_t maxPixels, DecodedImage& out, std::string* error) {
  png_image image;
  // libpng needs the struct zeroed and its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // Reads the signature and the chunks up to the image data: nothing is decoded yet.
  if (!png_image_begin_read_from_memory(&image, data, size))
    return Fail(error, std::string("PNG image damaged: ") + image.message);
  if (!CheckSize(image.width, image.height, maxPixels, error)) {
    // The header read has allocated decoder state, which must be released when leaving before
    // png_image_finish_read; that call releases it itself.
    png_image_free(&image);
    return false;
  }
  // Set between the two reads, this makes libpng convert whatever the file holds to 8-bit RGBA.
  image.format = PNG_FORMAT_RGBA;
  try {
    out.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
  } catch (const std::bad_alloc&) {
    png_image_free(&image);
    return Fail(error, "not enough memory to decode the image");
  }
  // A stride of 0 means rows without padding, matching the buffer: a 2x3 image takes 24 bytes.
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    out.rgba.clear();
    return Fail(error, std::string("PNG image damaged: ") + image.message);
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return true;
}

// libjpeg reports errors by calling back; the callback jumps back into the step that was
// running. The steps below therefore hold nothing with a destructor.
struct JpegReader {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegError(j_common_ptr c) {
  // client_data leads from libjpeg's struct back to the reader. The message is formatted before
  // the jump, while the error's details are at hand.
  auto* r = static_cast<JpegReader*>(c->client_data);
  c->err->format_message(c, r->message);
  std::longjmp(r->jump, 1);
}

// Warnings mean damaged data (a bad marker, a premature end): libjpeg would fill in gray and
// go on; an untrusted picture is refused instead.
void JpegMessage(j_common_ptr c, int level) {
  // Negative levels are warnings; trace messages from 0 up are dropped.
  if (level < 0) JpegError(c);
}

bool JpegReadHeader(JpegReader& r, const uint8_t* data, size_t size) {
  // setjmp returns 0 at first and 1 when JpegError jumps back. Each step sets it anew, because a
  // jump into a function that has returned is undefined.
  if (setjmp(r.jump)) return false;
  jpeg_mem_src(&r.cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&r.cinfo, TRUE);
  return true;
}

bool JpegStart(JpegReader& r) {
  if (setjmp(r.jump)) return false;
  // Must lie between reading the header, which sets a default colour space, and starting the
  // decoder.
  r.cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&r.cinfo);
  return true;
}

bool JpegReadRows(JpegReader& r, uint8_t* dst) {
  if (setjmp(r.jump)) return false;
  const size_t stride = static_cast<size_t>(r.cinfo.output_width) * 4;
  while (r.cinfo.output_scanline < r.cinfo.output_height) {
    // jpeg_read_scanlines advances output_scanline, which picks the next row and ends the loop.
    JSAMPROW row = dst + stride * r.cinfo.output_scanline;
    jpeg_read_scanlines(&r.cinfo, &row, 1);
  }
  jpeg_finish_decompress(&r.cinfo);
  return true;
}

bool DecodeJpeg(const uint8_t* data, size_t size, int64_t maxPixels, DecodedImage& out, std::string* error) {
  JpegReader r;
  r.cinfo.err = jpeg_std_error(&r.mgr);
  // The callbacks replace defaults that jpeg_std_error has just filled in, so they must come after
  // it.
  r.mgr.error_exit = JpegError;
  r.mgr.emit_message = JpegMessage;
  r.cinfo.client_data = &r;
  r.message[0] = '\0';
  jpeg_create_decompress(&r.cinfo);
  // The jumps end inside the step functions, so this function returns normally and the decoder is
  // destroyed on each path.
  struct Destroy {
    jpeg_decompress_struct* c;
    ~Destroy() { jpeg_destroy_decompress(c); }
  } destroy{&r.cinfo};
  auto damaged = [&] {
    out.rgba.clear();
    return Fail(error, std::string("JPEG image damaged: ") + r.message);
  };
  if (!JpegReadHeader(r, data, size)) return damaged();
  if (!CheckSize(r.cinfo.image_width, r.cinfo.image_height, maxPixels, error)) return false;
  if (!JpegStart(r)) return damaged();
  // The row reader assumes four bytes per pixel and the size that was checked; another layout
  // would not fit the buffer.
  if (r.cinfo.output_components != 4 || r.cinfo.output_width != r.cinfo.image_width ||
      r.cinfo.output_height != r.cinfo.image_height)
    return Fail(error, "JPEG image has an unsupported layout");
  try {
    out.rgba.resize(static_cast<size_t>(r.cinfo.output_width) * r.cinfo.output_height * 4);
  } catch (const std::bad_alloc&) {
    return Fail(error, "not enough memory to decode the image");
  }
  if (!JpegReadRows(r, out.rgba.data())) return damaged();
  out.width = static_cast<int>(r.cinfo.output_width);
  out.height = static_cast<int>(r.cinfo.output_height);
  return true;
}

}  // namespace

bool DecodeImageBytes(const uint8_t* data, size_t size, int64_t maxPixels, DecodedImage& out, std::string* error) {
  // Cleared first, so a failure never leaves the pixels of an earlier image behind.
  out = DecodedImage{};
  if (data && IsPng(data, size)) return DecodePng(data, size, maxPixels, out, error);
  if (data && IsJpeg(data, size)) return DecodeJpeg(data, size, maxPixels, out, error);
  return Fail(error, "not a PNG or JPEG image");
}

}  // namespace engine

// JPEG decoding with libjpeg into DIB sections, and the transparent drawing
// of pictures and button glyphs. See picture.h.
//
// libjpeg reports fatal errors through error_exit, which must not return;
// LoadJpeg catches them with setjmp/longjmp. Between setjmp and the last
// libjpeg call the function keeps no C++ object with a destructor, and the
// handles it changes there are volatile.
#include "frontend/win32/picture.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <jerror.h>

namespace vsu::frontend::win32 {
namespace {

// The pictures of the window are small; anything far larger is not ours.
constexpr long kMaxPixels = 16L * 1024 * 1024;
// Largest difference per colour channel, on the 0 to 255 scale, at which MakeTransparent still
// treats a pixel as the key colour. For example, a key with blue 200 matches blue values from 168
// to 232, as long as green and red are also within 32 of the key.
constexpr int kTransparentTolerance = 32;

// libjpeg's error manager, extended with the jump target and a buffer for the formatted message.
// pub must stay the first member, because OnJpegError casts cinfo->err, which points at pub, back
// to the whole struct.
struct JpegErrors {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's error_exit and never returns to libjpeg. It formats the message into
// errors->message, then longjmps to the setjmp in LoadJpeg, which returns false with that text.
void OnJpegError(j_common_ptr cinfo) {
  JpegErrors* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  longjmp(errors->jump, 1);
}

// Replaces emit_message, so warnings and trace messages are dropped and decoding goes on; only
// error_exit stops a decode.
void OnJpegMessage(j_common_ptr, int) {}  // warnings are not shown

// Creates a 32-bit BI_RGB DIB section of width × height and returns its pixel memory through bits.
// That memory belongs to the returned bitmap and is freed by DeleteObject on it. If creation
// fails, the bitmap is null and bits keeps whatever CreateDIBSection left in raw, which starts as
// null.
HBITMAP CreateTopDownDib(int width, int height, uint32_t** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height gives top-down rows, so row y starts at bits + y * width, which is the order
  // in which libjpeg writes scanlines.
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* raw = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &raw, nullptr, 0);
  *bits = static_cast<uint32_t*>(raw);
  return bitmap;
}

}  // namespace

Picture::~Picture() { Reset(); }

// Deletes the owned DIB section, which also frees the memory bits_ points into, and returns every
// field to empty. LoadJpeg and LoadJpegResource call it first, so a failed load leaves an empty
// picture.
void Picture::Reset() {
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = nullptr;
  bits_ = nullptr;
  width_ = height_ = 0;
  transparent_ = false;
}

// Decodes in one pass: header, start, every scanline straight into the DIB memory, then finish.
// Any libjpeg error, and the two size and memory checks below, jump back to the setjmp branch.
// That branch destroys the decompressor and any bitmap made so far before reporting. On success
// the picture owns the new bitmap and every pixel's top byte is 0xFF.
bool Picture::LoadJpeg(const uint8_t* data, size_t size, std::string* error) {
  Reset();
  // Null data or fewer than four bytes is rejected here, before any decompressor is created.
  if (data == nullptr || size < 4) {
    if (error) *error = "no JPEG data";
    return false;
  }
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = OnJpegError;
  errors.pub.emit_message = OnJpegMessage;
  errors.message[0] = '\0';
  // These locals are volatile because they change after setjmp and are read after longjmp;
  // otherwise their values in the error branch would be indeterminate.
  HBITMAP volatile bitmap = nullptr;
  uint32_t* volatile bits = nullptr;
  const char* volatile failure = nullptr;

  // This branch is reached a second time only through longjmp, either from OnJpegError or from the
  // checks below. If failure is set, one of those checks fired; otherwise the message is the one
  // libjpeg formatted.
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    if (bitmap) DeleteObject(bitmap);
    if (error) *error = failure ? failure : errors.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  // JCS_EXT_BGRX, a libjpeg-turbo colour space, yields four bytes per pixel in the B, G, R, X
  // order of a 32-bit DIB. This lets scanlines be written straight into the bitmap without
  // conversion.
  cinfo.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&cinfo);
  const long width = static_cast<long>(cinfo.output_width);
  const long height = static_cast<long>(cinfo.output_height);
  // Rejects empty output, more than kMaxPixels pixels, and any output that is not four bytes per
  // pixel. Comparing width with kMaxPixels / height tests the product without overflowing it: for
  // height 4096 the widest accepted picture is 4096 columns.
  if (width <= 0 || height <= 0 || width > kMaxPixels / height || cinfo.output_components != 4) {
    failure = "JPEG picture has an unusable size";
    longjmp(errors.jump, 1);
  }
  {
    uint32_t* new_bits = nullptr;
    bitmap = CreateTopDownDib(static_cast<int>(width), static_cast<int>(height), &new_bits);
    bits = new_bits;
  }
  // Both the handle and the pixel pointer must be set. The longjmp then deletes a bitmap that came
  // back without memory.
  if (!bitmap || !bits) {
    failure = "out of memory for the JPEG picture";
    longjmp(errors.jump, 1);
  }
  // output_scanline counts the rows already decoded, so each call writes the next row at its
  // offset. For width 300, row 2 starts 600 pixels into bits.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(bits + static_cast<size_t>(cinfo.output_scanline) * width);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  // No libjpeg call follows, so nothing can longjmp past this point. The picture's fields are set
  // only once decoding has finished.
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);

  bitmap_ = bitmap;
  bits_ = bits;
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);
  // Sets every pixel's fourth byte, which libjpeg leaves unspecified in BGRX, to 0xFF.
  for (long i = 0; i < width * height; ++i) bits_[i] |= 0xFF000000u;  // opaque
  // Flushes pending GDI work so that drawing and direct access to the DIB memory see the same
  // pixels.
  GdiFlush();
  return true;
}

// Finds resource id of type RT_RCDATA in module, loads and locks it, and decodes it in place using
// its SizeofResource length. If the resource cannot be found, loaded or locked, the picture is
// cleared and the error names the id.
bool Picture::LoadJpegResource(HINSTANCE module, int id, std::string* error) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) {
    Reset();
    if (error) *error = "picture resource " + std::to_string(id) + " is missing";
    return false;
  }
  return LoadJpeg(static_cast<const uint8_t*>(data), SizeofResource(module, found), error);
}

// Indexes the top-down rows as y * width_ + x; for example, (2, 1) in a 10-wide picture is element
// 12. The top byte is masked off, so after MakeTransparent a left-out pixel and an opaque pure
// black one both read as 0.
uint32_t Picture::PixelAt(int x, int y) const {
  if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return bits_[static_cast<size_t>(y) * width_ + x] & 0x00FFFFFFu;
}

// Compares the blue, green and red bytes of each pixel with the key, which is the bottom-left
// pixel (column 0, row height_-1 in the top-down layout). A pixel within the tolerance in all
// three channels becomes 0; every other pixel keeps its colour with the top byte 0xFF.
// transparent_ prevents a second pass, which would compare against a key that is already zero.
void Picture::MakeTransparent() {
  if (!bits_ || transparent_) return;
  // Completes any earlier GDI drawing into the bitmap before bits_ is read and written directly.
  GdiFlush();
  const uint32_t key = PixelAt(0, height_ - 1);
  auto channel = [](uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
  for (size_t i = 0, n = static_cast<size_t>(width_) * height_; i < n; ++i) {
    const uint32_t c = bits_[i];
    bool near_key = true;
    // Shifts 0, 8 and 16 select blue, green and red; the top byte at 24 is not compared.
    for (int shift = 0; shift <= 16; shift += 8) {
      if (std::abs(channel(c, shift) - channel(key, shift)) > kTransparentTolerance) near_key = false;
    }
    // Premultiplied alpha: a left-out pixel is all zero.
    bits_[i] = near_key ? 0u : (c | 0xFF000000u);
  }
  transparent_ = true;
}

// Selects the bitmap into a temporary memory DC and copies it at its own size. A transparent
// picture is drawn with AlphaBlend using per-pixel alpha, which relies on the all-zero pixels
// MakeTransparent wrote; any other picture uses a plain BitBlt. The previous object is selected
// back before the DC is deleted.
void Picture::Draw(HDC dc, int x, int y) const {
  if (!bitmap_) return;
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, bitmap_);
  if (transparent_) {
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, width_, height_, source, 0, 0, width_, height_, blend);
  } else {
    BitBlt(dc, x, y, width_, height_, source, 0, 0, SRCCOPY);
  }
  SelectObject(source, old);
  DeleteDC(source);
}

// Reads the glyph's size with GetObjectW and draws it unscaled with TransparentBlt, leaving out
// the colour of its bottom-left pixel. Unlike Picture, only that exact colour is left out. A null
// bitmap or one with no size draws nothing.
void DrawGlyph(HDC dc, HBITMAP glyph, int x, int y) {
  BITMAP info{};
  if (!glyph || !GetObjectW(glyph, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return;
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, glyph);
  // GetPixel reads the glyph through the memory DC, so this call must come after SelectObject.
  const COLORREF key = GetPixel(source, 0, info.bmHeight - 1);
  TransparentBlt(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, info.bmWidth, info.bmHeight, key);
  SelectObject(source, old);
  DeleteDC(source);
}

}  // namespace vsu::frontend::win32

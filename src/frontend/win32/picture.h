// Pictures of the update window: the two JPEG pictures (decoded with libjpeg
// from the program's resources at start-up) and the button pictures.
//
// A Picture owns one 32-bit top-down DIB section of exactly the decoded size.
// A picture marked transparent is drawn with the colour of its bottom-left
// pixel (and colours close to it, since JPEG does not keep a colour exact)
// left out; this is done once at load time by giving those pixels alpha 0 in
// a premultiplied copy, which AlphaBlend then draws.
//
// A picture that cannot be decoded stays empty (Width() == 0) and draws
// nothing: a broken picture must not keep the updater from running.
#pragma once

#include "platform/win32/windows_api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsu::frontend::win32 {

class Picture {
 public:
  Picture() = default;
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // Decodes a baseline or progressive JPEG held in memory. Returns false and
  // leaves the picture empty when the data is not a JPEG libjpeg can read;
  // `error` then says why.
  bool LoadJpeg(const uint8_t* data, size_t size, std::string* error);
  // Decodes the JPEG stored as an RCDATA resource of `module`.
  bool LoadJpegResource(HINSTANCE module, int id, std::string* error);
  // Marks the picture transparent: its bottom-left colour is left out.
  void MakeTransparent();

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Transparent() const { return transparent_; }
  // Colour of pixel (x, y) as 0x00RRGGBB; 0 outside the picture.
  uint32_t PixelAt(int x, int y) const;

  // Draws unscaled with its top-left corner at (x, y).
  void Draw(HDC dc, int x, int y) const;

 private:
  void Reset();

  HBITMAP bitmap_ = nullptr;
  uint32_t* bits_ = nullptr;  // owned by bitmap_; BGRA, top-down rows
  int width_ = 0;
  int height_ = 0;
  bool transparent_ = false;
};

// Draws a device-dependent button picture with the colour of its bottom-left
// pixel transparent.
void DrawGlyph(HDC dc, HBITMAP glyph, int x, int y);

}  // namespace vsu::frontend::win32

/*
 * Turns picture files into the stored picture records of a book. A file is read, decoded to RGB
 * with optional alpha, flattened onto a background colour, made smaller if its place demands it,
 * and coded as packed plain pixels or as HWL. TPictureTable appends the finished records to Stored
 * and keeps FormOf and Sizes in step, so one index serves all three. Its maps let a repeated
 * request return the index it got before. The records built here begin with a 4-byte ascent and a
 * zero byte, and Raised depends on that layout.
 */
#include "base/bzblock.h"
#include "authoring/typesetting/build_pictures.h"

#include "animation/hwl.h"
#include "authoring/output/hwlencode.h"
#include "authoring/output/bookwriter.h"
#include "authoring/common/build_common.h"
#include "authoring/pictures/build_scale.h"
#include "authoring/pictures/jpegio.h"
#include "authoring/pictures/pngio.h"

#include "base/errors.h"
#include "base/regularfile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The cast to unsigned char keeps bytes from 0x80 up from being sign-extended into the higher
// bits. Bytes 00 00 01 2C give 300. The caller makes sure that four bytes exist at the given
// place.
uint32_t BigEndian32(const std::string &s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

std::string SizeText(int64_t w, int64_t h) { return std::to_string(w) + " x " + std::to_string(h); }

} // namespace

// Only path is opened; shownName and line are where an error points, so they can name the source
// line that asked for the picture.
TRgbPicture ReadPicture(const std::string &path, const std::string &shownName, int line) {
  std::string bytes;
  try {
    bytes = ReadRegularFile(path, MaxPictureFileBytes);
  } catch (const EIOError &e) {
    throw BuildError(shownName, line,
                     e.Code == EISDIR  ? "picture is a directory"
                     : e.Code == EINVAL ? "picture is not a regular file"
                     : e.Code == EFBIG  ? "picture file is larger than " + std::to_string(MaxPictureFileBytes >> 20) + " MiB"
                                        : std::string("picture cannot be read: ") + std::strerror(e.Code));
  }
  return DecodePicture(bytes, shownName, line);
}

// The format is chosen by content, not by file name: whatever does not look like a JPEG goes to
// the PNG reader, and that reader's exceptions come out as BuildErrors with the source position.
TRgbPicture DecodePicture(const std::string &bytes, const std::string &shownName, int line) {
  TRgbPicture pic;
  try {
    if (LooksLikeJpeg(bytes.substr(0, 24))) {
      TJpegImage jpeg = ReadJpegFromMemory(bytes, MaxPicturePixels);
      pic.Width = jpeg.Width;
      pic.Height = jpeg.Height;
      pic.Pixels = std::move(jpeg.Pixels);
    } else {
      // The size from the PNG header first: a huge picture is refused before
      // anything is decoded. Each side first, so their product cannot overflow.
      if (bytes.size() >= 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0 && bytes.compare(12, 4, "IHDR") == 0) {
        int64_t w = BigEndian32(bytes, 16), h = BigEndian32(bytes, 20);
        if (w > MaxPicturePixels || h > MaxPicturePixels || w * h > MaxPicturePixels)
          throw BuildError(shownName, line,
                           "picture is " + SizeText(w, h) + " pixels; the builder reads pictures of up to " +
                               std::to_string(MaxPicturePixels / 1000000) + " million pixels");
      }
      TPngImage png = ReadPngFromMemory(bytes, false);
      pic.Width = png.Width;
      pic.Height = png.Height;
      pic.Pixels = std::move(png.Pixels);
      pic.Alpha = std::move(png.Alpha);
    }
  } catch (const BuildError &) {
    // Passed on unchanged, so that the size refusal above keeps its own wording without "cannot be
    // read" in front.
    throw;
  } catch (const std::exception &e) {
    throw BuildError(shownName, line, std::string("picture cannot be read: ") + e.what());
  }
  // AddFile divides by both sides when it scales, so a side of zero has to stop here.
  if (pic.Width <= 0 || pic.Height <= 0) throw BuildError(shownName, line, "picture has no pixels");
  return pic;
}

// Removes transparency in place. With keyed, fully transparent pixels take the key colour and the
// others are kept off it; without it they take the matte. An empty Alpha counts as opaque, so a
// second call on a flattened picture blends nothing.
void Flatten(TRgbPicture &pic, uint32_t matte, bool keyed, uint32_t key) {
  for (size_t i = 0; i < pic.Pixels.size(); ++i) {
    uint32_t &p = pic.Pixels[i];
    p &= 0x00FFFFFF;
    uint8_t a = pic.Alpha.empty() ? 255 : pic.Alpha[i];
    if (a == 255) {
      // An opaque pixel of the key colour would vanish: move it by one step.
      if (keyed && p == key) p ^= 0x000001;
      continue;
    }
    if (a == 0) {
      p = keyed ? key : matte;
      continue;
    }
    uint32_t out = 0;
    for (int sh = 0; sh < 24; sh += 8) {
      uint32_t f = (p >> sh) & 0xFF, b = (matte >> sh) & 0xFF;
      // Adding 127 rounds to the nearest value. A channel of 201 with alpha 128 over a matte of
      // 255 gives (25728 + 32385 + 127) / 255 = 228, where bare division would give 227.
      out |= ((f * a + b * (255 - a) + 127) / 255) << sh;
    }
    if (keyed && out == key) out ^= 0x000001;
    p = out;
  }
  pic.Alpha.clear();
}

// The result is the packed length, the width and the height, then the packed block. The first word
// counts the bytes after packing, not width * height * 4.
std::string PlainPictureForm(const TRgbPicture &pic) {
  std::string raw;
  raw.reserve(static_cast<size_t>(pic.Width) * pic.Height * 4);
  // Bottom row first, bytes blue, green, red, 0.
  for (int32_t y = pic.Height - 1; y >= 0; --y)
    for (int32_t x = 0; x < pic.Width; ++x) PutU32(raw, pic.Pixels[static_cast<size_t>(y) * pic.Width + x] & 0xFFFFFF);
  std::string packed = PackBlock(raw);
  std::string out;
  PutU32(out, static_cast<uint32_t>(packed.size()));
  PutU32(out, static_cast<uint32_t>(pic.Width));
  PutU32(out, static_cast<uint32_t>(pic.Height));
  out += packed;
  return out;
}

std::string HwlPictureForm(const TRgbPicture &pic, int quality, int32_t &outWidth, int32_t &outHeight) {
  std::string data = EncodeHwl(pic.Pixels.data(), pic.Width, pic.Height, HwlDefaultLevels, quality);
  // Decoded here once, as the reader will decode it, for its stored size.
  std::vector<uint8_t> decoded;
  THwlHeader header{};
  // The decoded pixels are dropped; only the header's size is wanted, since the coding may pad a
  // picture to whole blocks. The caller must use the returned sides, not those of pic.
  if (!DecodeHwl(decoded, header, data, true)) throw BuildError("HWL encoder produced an unreadable picture");
  outWidth = header.Width;
  outHeight = header.Height;
  std::string out;
  PutU32(out, static_cast<uint32_t>(data.size()));
  out += data;
  return out;
}

// Takes a complete record, ascent included, and labels it plain; a caller that stores another form
// corrects the label afterwards, as Raised does.
int32_t TPictureTable::AddRecord(const std::string &record, int32_t width, int32_t height) {
  Stored.push_back(record);
  FormOf.push_back("plain");
  Sizes.push_back({width, height});
  return static_cast<int32_t>(Stored.size() - 1);
}

static bool Listed(const std::vector<std::string> &list, const std::string &path) {
  return std::find(list.begin(), list.end(), path) != list.end();
}

// Appends a new record on each successful call, even for a path seen before; sharing is left to
// Picture. A negative ascent means the stored height, and a fit without a positive width and
// height means no scaling.
int32_t TPictureTable::AddFile(const std::string &relPath, const TSourcePos &pos, int32_t ascent, bool keyed,
                               bool opaque, const TPictureFit &fit) {
  std::string full = S.SourceDir + "/" + relPath;
  CheckInsideBookFolder(S.SourceDir, relPath, pos.File.empty() ? full : pos.File, pos.Line);
  TRgbPicture pic = ReadPicture(full, pos.File.empty() ? full : pos.File, pos.Line);
  // The size in the file, noted before any scaling, lets Picture judge a narrower or lower place
  // later without reading the file again.
  Natural[relPath] = {pic.Width, pic.Height};
  if (!pic.Alpha.empty() && opaque) {
    // A cover or background shows whatever lies under its transparent parts: white.
    Flatten(pic, 0x00FFFFFF, false, 0);
  }
  Flatten(pic, Matte, keyed, S.KeyColour);
  bool forceHwl = S.PictureForm == "hwl" || Listed(S.HwlPictures, relPath);
  // Plain wins where both flags are set, because the HWL step is skipped whenever forcePlain
  // holds. Only a keyed picture turns the clash into an error.
  bool forcePlain = S.PictureForm == "plain" || Listed(S.PlainPictures, relPath) || keyed;
  if (forceHwl && keyed)
    throw BuildError(pos.File, pos.Line, "picture " + relPath + " is drawn with the key colour and must stay plain");

  // A picture larger than its place is made smaller, keeping its shape.
  const bool scale = fit.Width > 0 && fit.Height > 0 && (pic.Width > fit.Width || pic.Height > fit.Height);
  TRgbPicture coded; // the picture the HWL coding gets, when it differs
  std::string rounding, scaledFrom;
  if (scale) {
    // The smaller ratio keeps both sides within the place. A 1000 x 625 picture in a 400 x 300
    // place gets f = 0.4 and becomes 400 x 250; for the HWL coding the height then drops to 240.
    // The clamp keeps a very thin picture at least one pixel wide or high.
    double f = std::min(static_cast<double>(fit.Width) / pic.Width, static_cast<double>(fit.Height) / pic.Height);
    int32_t w = std::clamp<int32_t>(static_cast<int32_t>(std::lround(pic.Width * f)), 1, fit.Width);
    int32_t h = std::clamp<int32_t>(static_cast<int32_t>(std::lround(pic.Height * f)), 1, fit.Height);
    // The HWL coding works in blocks of 16 pixels and would pad the picture
    // past its place: for it the sides are rounded down to multiples of 16.
    int32_t w16 = w >= 16 ? w / 16 * 16 : w, h16 = h >= 16 ? h / 16 * 16 : h;
    if (!forcePlain && (w16 != w || h16 != h)) {
      coded.Width = w16;
      coded.Height = h16;
      coded.Pixels = ScalePixels(pic.Pixels, pic.Width, pic.Height, w16, h16);
      rounding = "rounded";
    } else {
      coded.Width = w;
      coded.Height = h;
      coded.Pixels = ScalePixels(pic.Pixels, pic.Width, pic.Height, w, h);
    }
    // From here there may be two versions, both scaled from the original pixels: exact for the
    // plain form and coded for HWL. The original's size is put into words before pic is
    // overwritten, as the warning needs it.
    TRgbPicture exact = coded;
    if (coded.Width != w || coded.Height != h) {
      exact.Width = w;
      exact.Height = h;
      exact.Pixels = ScalePixels(pic.Pixels, pic.Width, pic.Height, w, h);
    }
    scaledFrom = SizeText(pic.Width, pic.Height);
    pic = std::move(exact);
  } else {
    coded = pic;
  }

  std::string plain = PlainPictureForm(pic);
  std::string form = plain;
  std::string which = "plain";
  int32_t w = pic.Width, h = pic.Height;
  if (!forcePlain) {
    int32_t hw = 0, hh = 0;
    std::string hwl = HwlPictureForm(coded, S.HwlQuality, hw, hh);
    // Compared with coded, not pic, so sides rounded down above do not count as a change. An
    // unscaled picture that the coding pads stays plain under "auto"; a forced one takes the
    // padded size, and w and h follow it.
    bool samesize = hw == coded.Width && hh == coded.Height;
    // "auto" takes the coded form when it is less than half the plain one and
    // keeps the picture's size.
    if (forceHwl || (samesize && hwl.size() * 2 < plain.size())) {
      form = std::move(hwl);
      which = "hwl";
      w = hw;
      h = hh;
    }
  }
  if (scale && Problems) {
    std::string msg = "picture " + relPath + " is " + scaledFrom + " pixels, larger than " + fit.What + " (" +
                      SizeText(fit.Width, fit.Height) + "): scaled to " + SizeText(w, h);
    if (which == "hwl" && !rounding.empty())
      msg += " (" + SizeText(pic.Width, pic.Height) +
             " with its sides rounded down to multiples of 16 for the HWL coding, which works in blocks of 16 pixels)";
    Problems->Warning(pos.File, pos.Line, msg);
  }
  std::string record;
  // Written only now because the choice of form may have changed h.
  PutI32(record, ascent < 0 ? h : ascent);
  PutU8(record, 0);
  record += form;
  Stored.push_back(record);
  FormOf.push_back(which);
  Sizes.push_back({w, h});
  return static_cast<int32_t>(Stored.size() - 1);
}

// A limit of zero or less, or one no tighter than the column or page, counts as none. Copies are
// shared by path and place size, so one file may have several records.
TPictureInfo TPictureTable::Picture(const std::string &path, const TSourcePos &pos, int32_t maxWidth,
                                    int32_t maxHeight) {
  const int32_t column = S.ColumnWidth();
  const int32_t width = maxWidth > 0 && maxWidth < column ? maxWidth : column;
  const int32_t page = S.ViewHeight - S.BottomBand - S.TopMargin;
  const int32_t height = maxHeight > 0 && maxHeight < page ? std::max<int32_t>(16, maxHeight) : page;
  // The picture as it fits the column and the page; a narrower or lower
  // place gets its own copy only when the picture is too large for it.
  if (width < column || height < page) {
    auto natural = Natural.find(path);
    if (natural == Natural.end()) {
      // Its size first, so that a picture too wide for its place is scaled
      // (and said) once; one that cannot be read is named below.
      try {
        std::string full = S.SourceDir + "/" + path;
        CheckInsideBookFolder(S.SourceDir, path, pos.File, pos.Line);
        TRgbPicture pic = ReadPicture(full, pos.File, pos.Line);
        natural = Natural.emplace(path, std::make_pair(pic.Width, pic.Height)).first;
      } catch (const BuildError &) {
      }
    }
    if (natural != Natural.end()) {
      const double w = natural->second.first, h = natural->second.second;
      // With a column of 400 and a page of 600, an 800 x 500 picture is shown at half size, 250
      // high. A height limit of 260 reuses that copy; one of 240 needs its own. The half pixel
      // below allows for rounding.
      const double shown = h * std::min({1.0, column / w, page / h}); // its height in the usual copy
      const bool narrowEnough = width >= column || w <= width;
      const bool lowEnough = height >= page || shown <= height + 0.5;
      // Without limits the width is the column and the height the page, so this branch is not
      // entered again and the call goes one level deep.
      if (narrowEnough && lowEnough) return Picture(path, pos, 0, 0);
    }
  }
  auto it = ByPath.find({path, width, height});
  int32_t index;
  if (it != ByPath.end()) {
    index = it->second;
  } else {
    try {
      // Pictures of the text fit their place and the page.
      TPictureFit fit{width, height,
                      height < page  ? "the page with its caption"
                      : width == column ? "the text column"
                                        : "its place in the column"};
      index = AddFile(path, pos, -1, false, false, fit);
    } catch (const BuildError &e) {
      if (!Problems) throw;
      Problems->Error(e);
      // With a problem list the build goes on: a single pixel in the matte colour stands in for
      // the picture. It is remembered like a real one, so asking again for the same place does not
      // repeat the error.
      TRgbPicture empty;
      empty.Width = empty.Height = 1;
      empty.Pixels = {Matte};
      std::string record;
      PutI32(record, 1);
      PutU8(record, 0);
      index = AddRecord(record + PlainPictureForm(empty), 1, 1);
    }
    ByPath[{path, width, height}] = index;
  }
  if (index > 0xFFFF) throw BuildError(pos.File, pos.Line, "more than 65536 pictures");
  return {index, Sizes[index].first, Sizes[index].second};
}

// Makes a second record that differs only in its first four bytes, the ascent, and shares it among
// requests with the same index and ascent. The size stays as it was.
TPictureInfo TPictureTable::Raised(const TPictureInfo &pic, int32_t ascent) {
  auto key = std::make_pair(pic.Index, ascent);
  auto it = RaisedByIndex.find(key);
  if (it != RaisedByIndex.end()) return {it->second, pic.Width, pic.Height};
  // The same stored picture with another ascent in front of it.
  std::string record = Stored.at(static_cast<size_t>(pic.Index));
  std::string head;
  PutI32(head, ascent);
  record.replace(0, 4, head);
  int32_t index = AddRecord(record, pic.Width, pic.Height);
  // AddRecord has just labelled the new record plain; the source picture's label replaces that,
  // since its form was copied unchanged.
  FormOf.back() = FormOf[static_cast<size_t>(pic.Index)];
  if (index > 0xFFFF) throw BuildError("more than 65536 pictures");
  RaisedByIndex[key] = index;
  return {index, pic.Width, pic.Height};
}

// A bar of one colour, stored as a plain picture whose ascent is its full height. Equal width,
// height and colour share one record. Both sides must be positive, as a negative one would become
// a huge pixel count in the size_t casts.
TPictureInfo TPictureTable::Rule(int32_t width, int32_t height, uint32_t colour) {
  auto key = std::make_tuple(width, height, colour);
  auto it = Rules.find(key);
  if (it != Rules.end()) return {it->second, width, height};
  TRgbPicture pic;
  pic.Width = width;
  pic.Height = height;
  pic.Pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), colour & 0x00FFFFFF);
  std::string record;
  PutI32(record, height);
  PutU8(record, 0);
  record += PlainPictureForm(pic);
  int32_t index = AddRecord(record, width, height);
  if (index > 0xFFFF) throw BuildError("more than 65536 pictures");
  Rules[key] = index;
  return {index, width, height};
}

/*
 * Reads PNG pictures and turns them into the numbered records that a book stores. A file is
 * loaded, its transparency is flattened onto a matte, and the pixels are written in plain form or
 * HWL form behind a short head that begins with the ascent. TPictureTable keeps records, form
 * names and sizes in parallel lists, so one index serves all three and every addition must extend
 * each of them. Picture, Raised and Rule remember what they have stored and return the same index
 * for the same request, while AddFile stores a new record at each call.
 */
#include "base/bzblock.h"
#include "build_pictures.h"

#include "animation/hwl.h"
#include "authoring/hwlencode.h"
#include "authoring/bookwriter.h"
#include "build_common.h"
#include "pngio.h"

#include <algorithm>

// A BuildError passes through with its own message; other standard exceptions are reworded to name
// the source position that asked for the picture. After a normal return both sides are between 1
// and 4096.
TRgbPicture ReadPicture(const std::string &path, const std::string &shownName, int line) {
  TRgbPicture pic;
  try {
    TPngImage png = ReadPng(path);
    pic.Width = png.Width;
    pic.Height = png.Height;
    pic.Pixels = png.Pixels;
    pic.Alpha = png.Alpha;
  } catch (const BuildError &) {
    throw;
  } catch (const std::exception &e) {
    throw BuildError(shownName, line, std::string("picture cannot be read: ") + e.what());
  }
  if (pic.Width <= 0 || pic.Height <= 0) throw BuildError(shownName, line, "picture has no pixels");
  if (pic.Width > 4096 || pic.Height > 4096)
    throw BuildError(shownName, line, "picture is larger than 4096 x 4096 pixels");
  return pic;
}

// Leaves every pixel opaque and the alpha list empty, so a second call finds nothing more to
// blend. With keyed set, fully transparent pixels take the key colour, and no other pixel may end
// up with it.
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
      // Adding 127 rounds the division by 255 to the nearest value. A channel of 200 at alpha 128
      // over 255 gives (25600 + 32385 + 127) / 255 = 227.
      out |= ((f * a + b * (255 - a) + 127) / 255) << sh;
    }
    if (keyed && out == key) out ^= 0x000001;
    p = out;
  }
  pic.Alpha.clear();
}

// Layout: packed size, width, height, then the packed rows. The size counts only the packed bytes,
// not the three numbers in front.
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

// The size comes back through outWidth and outHeight because the decoded header may differ from
// pic; AddFile compares the two before it chooses this form by itself.
std::string HwlPictureForm(const TRgbPicture &pic, int quality, int32_t &outWidth, int32_t &outHeight) {
  std::string data = EncodeHwl(pic.Pixels.data(), pic.Width, pic.Height, HwlDefaultLevels, quality);
  // Decoded here once, as the reader will decode it, for its stored size.
  std::vector<uint8_t> decoded;
  THwlHeader header{};
  if (!DecodeHwl(decoded, header, data, true)) throw BuildError("HWL encoder produced an unreadable picture");
  outWidth = header.Width;
  outHeight = header.Height;
  std::string out;
  PutU32(out, static_cast<uint32_t>(data.size()));
  out += data;
  return out;
}

// For records already in plain form. A caller that stores another form must correct the last
// FormOf entry afterwards, as Raised does.
int32_t TPictureTable::AddRecord(const std::string &record, int32_t width, int32_t height) {
  Stored.push_back(record);
  FormOf.push_back("plain");
  Sizes.push_back({width, height});
  return static_cast<int32_t>(Stored.size() - 1);
}

static bool Listed(const std::vector<std::string> &list, const std::string &path) {
  return std::find(list.begin(), list.end(), path) != list.end();
}

int32_t TPictureTable::AddFile(const std::string &relPath, const TSourcePos &pos, int32_t ascent, bool keyed,
                               bool opaque) {
  std::string full = S.SourceDir + "/" + relPath;
  TRgbPicture pic = ReadPicture(full, pos.File.empty() ? full : pos.File, pos.Line);
  if (!pic.Alpha.empty() && opaque) {
    // A cover or background shows whatever lies under its transparent parts: white.
    Flatten(pic, 0x00FFFFFF, false, 0);
  }
  // After an opaque flatten the alpha list is empty, so this call leaves the white in place and
  // only keeps pixels off the key colour when keyed is set.
  Flatten(pic, Matte, keyed, S.KeyColour);
  std::string plain = PlainPictureForm(pic);
  std::string form = plain;
  std::string which = "plain";
  int32_t w = pic.Width, h = pic.Height;
  bool forceHwl = S.PictureForm == "hwl" || Listed(S.HwlPictures, relPath);
  // Plain wins where both forms are asked for, since the coded form is tried only when this is
  // false. A keyed picture is always plain, so its pixels keep their exact colours.
  bool forcePlain = S.PictureForm == "plain" || Listed(S.PlainPictures, relPath) || keyed;
  if (forceHwl && keyed)
    throw BuildError(pos.File, pos.Line, "picture " + relPath + " is drawn with the key colour and must stay plain");
  if (!forcePlain) {
    int32_t hw = 0, hh = 0;
    std::string hwl = HwlPictureForm(pic, S.HwlQuality, hw, hh);
    bool samesize = hw == pic.Width && hh == pic.Height;
    // "auto" takes the coded form when it is less than half the plain one and
    // keeps the picture's size.
    if (forceHwl || (samesize && hwl.size() * 2 < plain.size())) {
      form = hwl;
      which = "hwl";
      w = hw;
      h = hh;
    }
  }
  std::string record;
  // A negative ascent stands for the full stored height, which is why it is written only after the
  // form and its size are settled.
  PutI32(record, ascent < 0 ? h : ascent);
  PutU8(record, 0);
  record += form;
  Stored.push_back(record);
  FormOf.push_back(which);
  Sizes.push_back({w, h});
  return static_cast<int32_t>(Stored.size() - 1);
}

// Each path is loaded once. If that fails and Problems is set, the error is noted there and a
// single matte pixel takes the picture's place. It is remembered under the path too, so a broken
// file is reported once and the build can go on to find more.
TPictureInfo TPictureTable::Picture(const std::string &path, const TSourcePos &pos) {
  auto it = ByPath.find(path);
  int32_t index;
  if (it != ByPath.end()) {
    index = it->second;
  } else {
    try {
      index = AddFile(path, pos, -1, false, false);
    } catch (const BuildError &e) {
      if (!Problems) throw;
      Problems->Error(e);
      TRgbPicture empty;
      empty.Width = empty.Height = 1;
      empty.Pixels = {Matte};
      std::string record;
      PutI32(record, 1);
      PutU8(record, 0);
      index = AddRecord(record + PlainPictureForm(empty), 1, 1);
    }
    ByPath[path] = index;
  }
  // Indexes must fit 16 bits: 65535 is the last one allowed.
  if (index > 0xFFFF) throw BuildError(pos.File, pos.Line, "more than 65536 pictures");
  return {index, Sizes[index].first, Sizes[index].second};
}

TPictureInfo TPictureTable::Raised(const std::string &path, const TSourcePos &pos, int32_t ascent) {
  TPictureInfo base = Picture(path, pos);
  auto key = std::make_pair(path, ascent);
  auto it = RaisedByPath.find(key);
  int32_t index;
  if (it != RaisedByPath.end()) {
    index = it->second;
  } else {
    // The same stored picture with another ascent in front of it.
    std::string record = Stored[static_cast<size_t>(base.Index)];
    std::string head;
    PutI32(head, ascent);
    // The ascent is the first 4 bytes of every record, so replacing them leaves the head's next
    // byte and the picture data untouched. Sizes and form are taken from the base picture.
    record.replace(0, 4, head);
    index = AddRecord(record, base.Width, base.Height);
    FormOf.back() = FormOf[static_cast<size_t>(base.Index)];
    RaisedByPath[key] = index;
  }
  if (index > 0xFFFF) throw BuildError(pos.File, pos.Line, "more than 65536 pictures");
  return {index, base.Width, base.Height};
}

// A filled rectangle stored as a plain picture, with its whole height as ascent. Rules of equal
// width, height and colour share one record.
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

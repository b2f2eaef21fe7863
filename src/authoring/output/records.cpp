#include "authoring/output/records.h"

#include "base/bzblock.h"

#include <cstring>

std::string EncodePlainPicture(const tview &view) {
  view.Sync();
  size_t bytes = size_t(view.Width) * view.Height * 4;
  std::string pixels(bytes, '\0');
  if (bytes) std::memcpy(pixels.data(), view.Bits, bytes);
  const std::string packed = PackBlock(pixels);
  std::string out;
  auto put = [&out](uint32_t v) { out.append(reinterpret_cast<const char *>(&v), 4); };
  put(static_cast<uint32_t>(packed.size()));
  put(static_cast<uint32_t>(view.Width));
  put(static_cast<uint32_t>(view.Height));
  out += packed;
  return out;
}

std::string EncodeImageRecord(const tview &picture, int32_t ascent, uint8_t flag) {
  std::string out(reinterpret_cast<const char *>(&ascent), 4);
  out.push_back(static_cast<char>(flag));
  out += EncodePlainPicture(picture);
  return out;
}

std::string EncodePageRecord(const TPage &page) {
  std::string out;
  auto put16 = [&out](uint16_t v) { out.append(reinterpret_cast<const char *>(&v), 2); };
  auto put32 = [&out](int32_t v) { out.append(reinterpret_cast<const char *>(&v), 4); };
  put16(static_cast<uint16_t>(page.Background));
  put32(static_cast<int32_t>(page.Lines.size()));
  for (auto &line : page.Lines) {
    put32(line->Width);
    put32(line->Height);
    put32(line->Ascent);
    put32(line->Descent);
    put32(line->LeftIndent);
    put32(line->RightIndent);
    out.push_back(static_cast<char>(line->Alignment));
    put32(static_cast<int32_t>(line->Items.size()));
    for (auto &item : line->Items) {
      put16(item->Code);
      put16(item->Style);
    }
  }
  return out;
}

std::string EncodeStyle(const TStyle &style) {
  std::string out;
  auto put32 = [&out](uint32_t v) { out.append(reinterpret_cast<const char *>(&v), 4); };
  put32(static_cast<uint32_t>(style.Font.Name().size()));
  out += style.Font.Name();
  out.push_back(static_cast<char>(style.Font.Flags));
  put32(static_cast<uint32_t>(style.Font.Size));
  put32(style.Font.Color);
  put32(static_cast<uint32_t>(style.Font.NameSum));
  out.push_back(static_cast<char>(style.Kind));
  put32(static_cast<uint32_t>(style.Link.size()));
  out += style.Link;
  return out;
}

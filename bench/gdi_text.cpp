// Text drawing costs of the Linux graphics layer: one justified line drawn
// with ExtTextOutA (cached glyphs), measuring, font creation and a full-page
// StretchBlt as printing does it.
#include "platform/win32.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Page {
  Page(int w, int h) {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    Bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    Dc = CreateCompatibleDC(nullptr);
    Old = SelectObject(Dc, Bmp);
    SetBkMode(Dc, TRANSPARENT);
  }
  ~Page() {
    SelectObject(Dc, Old);
    DeleteDC(Dc);
    DeleteObject(Bmp);
  }
  HBITMAP Bmp;
  HDC Dc;
  HGDIOBJ Old;
};

LOGFONTA Font(int height, int weight) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(lf.lfFaceName, "Arial");
  return lf;
}

const std::string kLine = "The quick brown fox jumps over the lazy dog, and then it ran far away from here.";

// One line of a page: one call with explicit advances, as page drawing makes it.
void BM_ExtTextOutLine(benchmark::State &state) {
  Page page(600, 800);
  LOGFONTA lf = Font(static_cast<int>(-state.range(0)), 400);
  HFONT f = CreateFontIndirectA(&lf);
  HGDIOBJ old = SelectObject(page.Dc, f);
  std::vector<INT> dx;
  for (char c : kLine) {
    SIZE sz{};
    GetTextExtentPoint32A(page.Dc, &c, 1, &sz);
    dx.push_back(sz.cx + (c == ' ' ? 1 : 0));
  }
  int y = 0;
  for (auto _ : state) {
    ExtTextOutA(page.Dc, 10, y, 0, nullptr, kLine.data(), static_cast<UINT>(kLine.size()), dx.data());
    y = (y + 17) % 760;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kLine.size()));
  DeleteObject(SelectObject(page.Dc, old));
}
BENCHMARK(BM_ExtTextOutLine)->Arg(13)->Arg(32);

void BM_TextExtent(benchmark::State &state) {
  Page page(4, 4);
  LOGFONTA lf = Font(-13, 400);
  HFONT f = CreateFontIndirectA(&lf);
  HGDIOBJ old = SelectObject(page.Dc, f);
  for (auto _ : state) {
    SIZE sz{};
    GetTextExtentPoint32A(page.Dc, kLine.data(), static_cast<int>(kLine.size()), &sz);
    benchmark::DoNotOptimize(sz);
  }
  DeleteObject(SelectObject(page.Dc, old));
}
BENCHMARK(BM_TextExtent);

// Selecting a different style creates a font: this is what a style change costs.
void BM_CreateSelectMeasure(benchmark::State &state) {
  Page page(4, 4);
  int i = 0;
  for (auto _ : state) {
    LOGFONTA lf = Font(-11 - (i % 8), (i & 8) ? 700 : 400);
    HFONT f = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(page.Dc, f);
    TEXTMETRICA tm{};
    GetTextMetricsA(page.Dc, &tm);
    benchmark::DoNotOptimize(tm);
    DeleteObject(SelectObject(page.Dc, old));
    ++i;
  }
}
BENCHMARK(BM_CreateSelectMeasure);

// A spread of 864 x 550 stretched onto an A4 page at 300 dpi.
void BM_StretchToPrinterPage(benchmark::State &state) {
  Page src(864, 550), dst(2480, 3508);
  for (auto _ : state) StretchBlt(dst.Dc, 0, 0, 2480, 1579, src.Dc, 0, 0, 864, 550, SRCCOPY);
}
BENCHMARK(BM_StretchToPrinterPage);

void BM_BitBltView(benchmark::State &state) {
  Page src(864, 550), dst(864, 550);
  for (auto _ : state) BitBlt(dst.Dc, 0, 0, 864, 550, src.Dc, 0, 0, SRCCOPY);
}
BENCHMARK(BM_BitBltView);

} // namespace

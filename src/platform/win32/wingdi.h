// gdi32 subset for Linux: DIB sections, memory device contexts, block and
// stretched copies, fonts from LOGFONT records (FreeType + fontconfig), text
// measuring and output, device capabilities and print jobs.
#pragma once

#include "platform/win32/wintypes.h"

#define BI_RGB 0L
#define DIB_RGB_COLORS 0

#pragma pack(push, 2)
// The ten members fill 40 bytes without gaps. biSize carries that size, and callers set it
// themselves, as tview::Reallocate does.
typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  // The sign gives the row order: a positive height stores the bottom row first, a negative one
  // the top row first. Pointer arithmetic over the bits depends on this choice.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;
#pragma pack(pop)

typedef struct tagRGBQUAD { BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved; } RGBQUAD;
// bmiColors is the start of a colour table whose real length depends on the bit depth. A 32-bit
// BI_RGB bitmap needs no table, so the single entry can stay zero.
typedef struct tagBITMAPINFO { BITMAPINFOHEADER bmiHeader; RGBQUAD bmiColors[1]; } BITMAPINFO, *LPBITMAPINFO;

typedef struct tagBITMAP {
  LONG bmType, bmWidth, bmHeight, bmWidthBytes;
  WORD bmPlanes, bmBitsPixel;
  LPVOID bmBits;
} BITMAP;

#define LF_FACESIZE 32
// Five LONGs, eight BYTEs and the 32-byte name give 20 + 8 + 32 = 60 bytes. A changed field width
// or order would break records that are stored or exchanged in this layout.
typedef struct tagLOGFONTA {
  // Negative asks for a character height, positive for a cell height that includes internal
  // leading. A 10 point font at 96 dots per inch is about 10 * 96 / 72 = 13 pixels, hence -13.
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  // The terminating zero counts, so a face name has at most 31 characters.
  CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *LPLOGFONTA;
typedef LOGFONTA LOGFONT;
static_assert(sizeof(LOGFONTA) == 60, "LOGFONTA is 60 bytes");

typedef struct tagTEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICA, *LPTEXTMETRICA;
typedef TEXTMETRICA TEXTMETRIC;

typedef struct _DOCINFOA {
  int cbSize;
  LPCSTR lpszDocName;
  LPCSTR lpszOutput;
  LPCSTR lpszDatatype;
  DWORD fwType;
} DOCINFOA, *LPDOCINFOA;
typedef DOCINFOA DOCINFO;

// The printer part of the device-mode record; the display fields follow so
// that the record has its Windows size.
typedef struct _devicemodeA {
  BYTE dmDeviceName[32];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  // A bit mask that tells which members hold meaningful values: dmOrientation counts when
  // DM_ORIENTATION is set here.
  DWORD dmFields;
  SHORT dmOrientation;
  SHORT dmPaperSize;
  SHORT dmPaperLength;
  SHORT dmPaperWidth;
  SHORT dmScale;
  SHORT dmCopies;
  SHORT dmDefaultSource;
  SHORT dmPrintQuality;
  SHORT dmColor;
  SHORT dmDuplex;
  SHORT dmYResolution;
  SHORT dmTTOption;
  SHORT dmCollate;
  BYTE dmFormName[32];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
} DEVMODEA, *LPDEVMODEA;
typedef DEVMODEA DEVMODE;

#define DM_ORIENTATION 0x00000001
#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2

#define FW_NORMAL 400
#define FW_BOLD 700
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define RUSSIAN_CHARSET 204
#define EASTEUROPE_CHARSET 238
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define BALTIC_CHARSET 186
#define VIETNAMESE_CHARSET 163

#define TRANSPARENT 1
#define OPAQUE 2

#define SRCCOPY 0x00CC0020
// Stretch modes decide what happens to rows and columns that are squeezed out: COLORONCOLOR drops
// them, HALFTONE averages them, and the first two combine them bitwise.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

#define TECHNOLOGY 2
// HORZSIZE and VERTSIZE are millimetres, while HORZRES and VERTRES are pixels. The PHYSICAL values
// describe the whole sheet of a printer, including the margin it cannot print on.
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define RC_BITBLT 0x0001
#define RC_DI_BITMAP 0x0080
#define RC_STRETCHBLT 0x0800

// No colour built by RGB can equal this, because RGB leaves the top byte zero: white is
// 0x00FFFFFF.
#define CLR_INVALID 0xFFFFFFFF
#define GDI_ERROR 0xFFFFFFFFL
#define HGDI_ERROR ((HANDLE)(LONG_PTR)-1)

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17

HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
// The address stored through bits belongs to the bitmap and dies with it in DeleteObject. Drawing
// may be batched, so GdiFlush has to come before the pixels are touched directly.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO *info, UINT usage, void **bits, HANDLE section, DWORD offset);
// Returns the object that was selected before. Keep it and select it back before deleting the new
// one, since an object should not be deleted while a context still holds it.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
BOOL DeleteObject(HGDIOBJ obj);
HGDIOBJ GetStockObject(int which);
int GetObjectA(HGDIOBJ obj, int size, void *out);
BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop);
BOOL StretchBlt(HDC dst, int xDest, int yDest, int wDest, int hDest, HDC src, int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
BOOL GdiFlush();
int GetDeviceCaps(HDC hdc, int index);
COLORREF GetPixel(HDC hdc, int x, int y);

HFONT CreateFontIndirectA(const LOGFONTA *lf);
// The length is passed in count, so the text needs no terminating zero. The same holds for the two
// text output calls.
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size);
BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm);
BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count);
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT *rect, LPCSTR text, UINT count, const INT *dx);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);

// A print job runs StartDoc, then StartPage and EndPage around each sheet, then EndDoc. AbortDoc
// ends the job in place of EndDoc.
int StartDocA(HDC hdc, const DOCINFOA *di);
int EndDoc(HDC hdc);
int AbortDoc(HDC hdc);
int StartPage(HDC hdc);
int EndPage(HDC hdc);
// A printer DC takes the orientation of the record for the pages that follow
// (not while a page is open: null then).
HDC ResetDCA(HDC hdc, const DEVMODEA *devMode);

#define CreateFontIndirect CreateFontIndirectA
#define GetTextExtentPoint32 GetTextExtentPoint32A
#define GetTextMetrics GetTextMetricsA
#define TextOut TextOutA
#define ExtTextOut ExtTextOutA
#define StartDoc StartDocA
#define ResetDC ResetDCA

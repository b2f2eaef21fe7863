// Basic Win32 types and helpers for the Linux platform layer. Widths follow
// the 32-bit Windows ABI where stored data depends on them (LONG is 32 bits).
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY

typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// Fixed at 32 bits because long has 64 on 64-bit Linux, which would change the size of the records
// built from it.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef char CHAR;
typedef uint8_t UCHAR;
typedef void VOID;
typedef void *LPVOID;
typedef size_t SIZE_T;
typedef const void *LPCVOID;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef BYTE *LPBYTE;
typedef DWORD *LPDWORD;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
// Wide enough for a pointer, unlike LONG. WPARAM, LPARAM and LRESULT build on such types so that
// messages can carry addresses on a 64-bit host.
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
// Red is in the low byte here, whereas a 32-bit DIB pixel has blue there. A colour must have the
// two swapped when it moves between them.
typedef DWORD COLORREF;
typedef LONG HRESULT;
typedef LONG LSTATUS;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;

#define TRUE 1
#define FALSE 0

// Handles are distinct pointer types, as with STRICT on Windows.
#define QUORLIN_DECLARE_HANDLE(name) struct name##__; typedef struct name##__ *name
// Each handle points to its own struct that is never defined, so passing an HDC where an HWND is
// expected fails to compile.
QUORLIN_DECLARE_HANDLE(HWND);
QUORLIN_DECLARE_HANDLE(HDC);
QUORLIN_DECLARE_HANDLE(HINSTANCE);
QUORLIN_DECLARE_HANDLE(HICON);
QUORLIN_DECLARE_HANDLE(HKEY);
QUORLIN_DECLARE_HANDLE(HRSRC);
QUORLIN_DECLARE_HANDLE(HMENU);
QUORLIN_DECLARE_HANDLE(HBRUSH);
QUORLIN_DECLARE_HANDLE(HFONT);
QUORLIN_DECLARE_HANDLE(HBITMAP);
QUORLIN_DECLARE_HANDLE(HPEN);
QUORLIN_DECLARE_HANDLE(HRGN);
QUORLIN_DECLARE_HANDLE(HPALETTE);
typedef void *HANDLE;
// A plain void pointer, so that fonts and bitmaps convert to it without a cast. The way back, as
// from SelectObject to HFONT, needs one in C++.
typedef void *HGDIOBJ;
typedef void *HGLOBAL;
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
typedef HKEY *PHKEY;

#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a) & 0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b) & 0xff))) << 8))
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a) & 0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b) & 0xffff))) << 16))
// The step through DWORD stops sign extension: with h = 0x8000 the LONG is negative, and widening
// it directly would fill the upper 32 bits with ones.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
// The result is unsigned, so a packed coordinate of -1 comes out as 65535. Cast to short where
// negative values can occur.
#define HIWORD(l) ((WORD)((DWORD_PTR)(l) >> 16))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)((DWORD_PTR)(w) >> 8))
// RGB(1, 2, 3) gives 0x00030201.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))
// Puts a 16-bit number where a name pointer is expected. Test with IS_INTRESOURCE before reading
// such a pointer as text, since it addresses nothing.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

// By Win32 convention right and bottom lie just outside the area, so the width is right - left.
typedef struct tagRECT { LONG left, top, right, bottom; } RECT, *LPRECT;
typedef const RECT *LPCRECT;
typedef struct tagPOINT { LONG x, y; } POINT, *LPPOINT;
typedef struct tagSIZE { LONG cx, cy; } SIZE, *LPSIZE;

// Error codes the layer reports through GetLastError and registry results.
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_DATA 13L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_MORE_DATA 234L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_CANCELLED 1223L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_NO_ASSOCIATION 1155L

extern "C++" {
DWORD GetLastError();
void SetLastError(DWORD code);
}

// kernel32, advapi32 (registry), shell32 and comdlg32 subsets for Linux.
#pragma once

#include "platform/win32/wintypes.h"

// --- kernel32: ticks, modules and the program's own resources ---
DWORD GetTickCount();
void Sleep(DWORD ms);
HMODULE GetModuleHandleA(LPCSTR name);
DWORD GetModuleFileNameA(HMODULE module, LPSTR name, DWORD size);

#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)
#define RT_CURSOR MAKEINTRESOURCEA(1)
#define RT_GROUP_CURSOR MAKEINTRESOURCEA(12)

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC res);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC res);

#define GetModuleHandle GetModuleHandleA
#define FindResource FindResourceA

// psapi: where a module's image lies in memory. The program's own module is
// its file, mapped whole, in which its resources lie.
typedef struct _MODULEINFO {
  LPVOID lpBaseOfDll;
  DWORD SizeOfImage;
  LPVOID EntryPoint;
} MODULEINFO, *LPMODULEINFO;
HANDLE GetCurrentProcess();
BOOL GetModuleInformation(HANDLE process, HMODULE module, LPMODULEINFO info, DWORD size);

// --- advapi32: registry values of the current user, in a per-user file ---
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

#define REG_NONE 0
#define REG_SZ 1
#define REG_BINARY 3
#define REG_DWORD 4

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM sam, PHKEY result);
LSTATUS RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result);
LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE *data, DWORD size);
LSTATUS RegCloseKey(HKEY key);

// --- shell32: handing a link target to the desktop's opener ---
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show);
#define ShellExecute ShellExecuteA
#define SE_ERR_FNF 2
#define SE_ERR_NOASSOC 31

// --- comdlg32: the print dialog ---
// Natural alignment here: the 32-bit Windows record is packed (66 bytes), but
// on a 64-bit host packing would misalign its handles.
typedef struct tagPDA {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;
  HGLOBAL hDevNames;
  HDC hDC;
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
  HINSTANCE hInstance;
  LPARAM lCustData;
  void *lpfnPrintHook;
  void *lpfnSetupHook;
  LPCSTR lpPrintTemplateName;
  LPCSTR lpSetupTemplateName;
  HGLOBAL hPrintTemplate;
  HGLOBAL hSetupTemplate;
} PRINTDLGA, *LPPRINTDLGA;
typedef PRINTDLGA PRINTDLG;

#define PD_ALLPAGES 0x00000000
#define PD_SELECTION 0x00000001
#define PD_PAGENUMS 0x00000002
#define PD_NOSELECTION 0x00000004
#define PD_PRINTTOFILE 0x00000020
#define PD_RETURNDC 0x00000100

// Driver, device and output (port, or the file a print to file goes to),
// as offsets in characters from the record's start to their texts.
typedef struct tagDEVNAMES {
  WORD wDriverOffset;
  WORD wDeviceOffset;
  WORD wOutputOffset;
  WORD wDefault;
} DEVNAMES, *LPDEVNAMES;

// The dialog hands back its device mode (a DEVMODEA) and its device names
// (a DEVNAMES) in global memory.
BOOL PrintDlgA(LPPRINTDLGA pd);

// Global memory: a block stays at its place, so a lock is its address.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND 0x0042
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
// Null when freed; the handle itself when it is not a block of ours.
HGLOBAL GlobalFree(HGLOBAL mem);
// The code page of the system's "A" texts.
UINT GetACP(void);
// The block's size in bytes; 0 for a handle that is not a block of ours.
SIZE_T GlobalSize(HGLOBAL mem);
#define PrintDlg PrintDlgA

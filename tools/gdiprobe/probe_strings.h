// The strings gdiprobe measures, in the order it prints their widths; the
// cross-check test measures the same ones with our graphics layer.
#pragma once

inline const char *const kProbeStrings[] = {
    "Hello world",
    "The quick brown fox jumps over the lazy dog.",
    "iiiiiiiiii",
    "WWWWWWWWWW",
    "AVAVAV Ta To",
    "0123456789",
    ",.;:!?'\"()",
    // Windows-1252: café naïve Œuvre — “quotes”
    "caf\xE9 na\xEFve \x8Cuvre \x97 \x93quotes\x94",
    "\x80" "12,50 \xBD \xDF\xFF \xC0\xC9\xD6\xDC \xAB\xBB \x85 \x99",
};

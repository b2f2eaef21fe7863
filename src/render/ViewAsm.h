// Row routines of the 32-bit views: one tight loop per row. Every block
// operation of tview reduces to these; the page turn uses them directly.
#pragma once

#include <cstdint>

// Sets count pixels to pixel.
void FillRow(uint32_t *dest, int32_t count, uint32_t pixel);

// Copies count pixels (the two rows may overlap).
void CopyRow(uint32_t *dest, const uint32_t *source, int32_t count);

// Copies count pixels, leaving dest alone where the source equals key
// (whole 32-bit words compared).
void KeyedRow(uint32_t *dest, const uint32_t *source, int32_t count, uint32_t key);

// Blends count pixels: for each source pixel not equal to key, every colour
// byte of dest becomes (D * level) / 256 + (S * (256 - level)) / 256; the
// fourth byte of dest is kept. level is the weight of what is already there.
void BlendRow(uint32_t *dest, const uint32_t *source, int32_t count, uint32_t key, uint8_t level);

// Reverses the order of count pixels in place.
void ReverseRow(uint32_t *row, int32_t count);

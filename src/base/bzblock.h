// bzip2 packing and unpacking: every compressed thing of the program (book
// blocks, interface texts, plain pictures) goes through here.
#pragma once

#include <cstddef>
#include <string>

// No block of the book may unpack to more than this; a larger one is treated
// as damage rather than filling memory.
constexpr size_t kMaxUnpackedSize = size_t(256) << 20;

// Unpacks one whole bzip2 stream. The output buffer starts at estimate bytes
// and grows by that amount while the stream lasts. Any library error, a
// stream that ends before its end marker, or more than limit bytes of output
// raise EUnpackError.
// Messages name the block as `what`.
std::string Unpack(const void *data, size_t length, size_t estimate, size_t limit = kMaxUnpackedSize,
                   const std::string &what = "compressed block");
// The side-by-side path of Unpack alone: a stream of several blocks unpacked
// block by block on the cores. False, with out undefined, whenever it cannot
// vouch for the result (Unpack then unpacks the stream whole).
bool UnpackBlocksSideBySide(const void *data, size_t length, size_t limit, std::string &out);

// A value that is a bzip2 stream as it stands (the interface texts, plain
// pictures): the estimate is the length rounded up to a multiple of 256.
std::string UnpackString(const std::string &packed, size_t limit = kMaxUnpackedSize,
                         const std::string &what = "compressed value");

// bzip2 at block size 9 ("BZh9"), the form of stored books.
std::string PackBlock(const std::string &bytes);

// One bzip2 stream unpacked into a buffer of exactly `room` bytes.
struct TBufferUnpack {
  bool Overflow = false; // the stream holds more than the buffer
  int Error = 0;         // bzip2's code for any other failure; 0 when it unpacked
  size_t Produced = 0;
};
TBufferUnpack UnpackToBuffer(void *dest, size_t room, const std::string &packed);

// The program's error kinds. An error ends the operation that raised it and
// travels up to the top of the program (the reader's main, the tool's main).
#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Base of every error the programs raise themselves: the reader's kinds
// below, and the book maker's and its tool's, each declared where it is
// raised:
//   BuildError      a fault in a book's sources, "file:line: what"
//                   (authoring/common/build_common.h);
//   EpubError       an EPUB that cannot be read (authoring/sources/epub_archive.h);
//   EMissingLibrary a library the book maker loads on first use is missing
//                   (authoring/common/lazylibs.cpp);
//   UsageError      a tool command line that makes no sense (tools/quorlin-book/command.h).
// What is not an EQuorlin (std::bad_alloc ...) is the system's, not the input's.
class EQuorlin : public std::runtime_error {
public:
  explicit EQuorlin(const std::string &what) : std::runtime_error(what) {}
};

// An index outside a list or table, or a value outside the range of its field.
class ERangeError : public EQuorlin {
public:
  explicit ERangeError(const std::string &what) : EQuorlin("range error: " + what) {}
};

// An arithmetic result that does not fit its type.
class EOverflowError : public EQuorlin {
public:
  explicit EOverflowError(const std::string &what) : EQuorlin("overflow error: " + what) {}
};

// A disk operation the system refused; carries the system's error code.
class EIOError : public EQuorlin {
public:
  EIOError(const std::string &what, int code)
      : EQuorlin("I/O error " + std::to_string(code) + ": " + what), Code(code) {}
  int Code;
};

// A compressed block that does not unpack (bzip2 error or truncated stream).
class EUnpackError : public EQuorlin {
public:
  explicit EUnpackError(const std::string &what) : EQuorlin("unpack error: " + what) {}
};

// Checked 32-bit arithmetic: every sum and product that must not overflow
// goes through these.
inline int32_t CheckedAdd(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_add_overflow(a, b, &r)) throw EOverflowError("addition " + std::to_string(a) + " + " + std::to_string(b));
  return r;
}
inline int32_t CheckedSub(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_sub_overflow(a, b, &r)) throw EOverflowError("subtraction " + std::to_string(a) + " - " + std::to_string(b));
  return r;
}
inline int32_t CheckedMul(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw EOverflowError("multiplication " + std::to_string(a) + " * " + std::to_string(b));
  return r;
}

// Narrowing into a field's type; a value outside the field's range is a range error.
template <typename To, typename From> inline To CheckedCast(From v, const char *what = "value") {
  static_assert(std::is_integral_v<To> && std::is_integral_v<From>);
  if (!std::in_range<To>(v)) throw ERangeError(std::string(what) + " " + std::to_string(v) + " out of range");
  return static_cast<To>(v);
}

// Range-checked position in a list.
template <typename V> inline auto &CheckedAt(V &list, int64_t i, const char *what = "list") {
  if (i < 0 || static_cast<uint64_t>(i) >= list.size())
    throw ERangeError(std::string(what) + " position " + std::to_string(i) + " outside 0.." +
                      std::to_string(static_cast<int64_t>(list.size()) - 1));
  return list[static_cast<size_t>(i)];
}

// Round to nearest, halves to the even neighbour (the program's one rounding rule).
int32_t RoundEven(double v);

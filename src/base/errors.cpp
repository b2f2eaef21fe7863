#include "base/errors.h"

#include <cmath>

int32_t RoundEven(double v) {
  double r = std::nearbyint(v); // default rounding mode: to nearest, ties to even
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw ERangeError("rounded value out of 32-bit range");
  return static_cast<int32_t>(r);
}

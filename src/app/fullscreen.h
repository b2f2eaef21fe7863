// Full screen: the reader window fills the monitor it is on (the screen on
// Linux), the view drawn at the largest scale that fits and centred, the
// rest in the book's divider colour or black.
#pragma once

#include <cstdint>

// The largest scale the drawing takes (1 to 4, in hundredths) at which a
// view of viewWidth x viewHeight fits a screen of screenWidth x screenHeight.
double FullScreenScale(int32_t viewWidth, int32_t viewHeight, int32_t screenWidth, int32_t screenHeight);

// The one error manager of the book maker's JPEG readers: libjpeg's errors
// end in a long jump back to the reader's setjmp with the library's message,
// its warnings about damaged but readable files are dropped. The reader keeps
// everything with a destructor out of the jump's way.
#pragma once

#include <csetjmp>
#include <cstdio> // before jpeglib.h, which uses FILE
#include <jpeglib.h>

struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX] = {};
};

// Gives info the error manager; call setjmp(error.Jump) right after.
inline void UseJpegError(jpeg_decompress_struct &info, TJpegError &error) {
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = [](j_common_ptr common) {
    auto *e = reinterpret_cast<TJpegError *>(common->err);
    (*common->err->format_message)(common, e->Message);
    std::longjmp(e->Jump, 1);
  };
  error.Manager.emit_message = [](j_common_ptr, int) {};
}

// shell32: opening a link target with the desktop's opener.
//
// The target is handed to the opener (xdg-open, or QUORLIN_OPENER) as one
// argument through fork and execvp: no shell ever sees it, so spaces, quotes,
// ';' or '$(...)' in a book's link cannot run anything. The opener runs
// detached (double fork, own session), so it leaves no zombie behind.
#include "platform/emulation/user_internal.h"
#include "base/environment.h"
#include "base/text.h"

#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qplat {

static void CloseOtherFiles(int keep) {
  if ((keep == 3 || close_range(3, static_cast<unsigned>(keep) - 1, 0) == 0) &&
      close_range(static_cast<unsigned>(keep) + 1, ~0u, 0) == 0)
    return;
  long max = sysconf(_SC_OPEN_MAX);
  if (max < 0 || max > 65536) max = 65536;
  for (int fd = 3; fd < max; fd++)
    if (fd != keep) close(fd);
}

bool LaunchOpener(const std::string &target) {
  std::string opener = EnvSet(TEnvVar::Opener) ? EnvValue(TEnvVar::Opener) : "xdg-open";
  // A target that starts with '-' would be read as an option.
  std::string arg = !target.empty() && target[0] == '-' ? "./" + target : target;

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    close(report[0]);
    setsid();
    pid_t grandchild = fork();
    if (grandchild < 0) {
      int e = errno;
      (void)!write(report[1], &e, sizeof e);
      _exit(1);
    }
    if (grandchild > 0) _exit(0);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      if (devnull > 2) close(devnull);
    }
    CloseOtherFiles(report[1]);
    char *argv[] = {opener.data(), arg.data(), nullptr};
    execvp(argv[0], argv);
    int e = errno;
    (void)!write(report[1], &e, sizeof e);
    _exit(127);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes on a successful exec; an errno arrives if it failed.
  int failure = 0;
  ssize_t n;
  while ((n = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  return n == 0;
}

} // namespace qplat

using namespace qplat;

// Only "open" (or no operation) is known. The parameters are not passed on:
// the opener takes exactly one target. Results above 32 mean success.
HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR, LPCSTR, INT) {
  auto result = [](uintptr_t v) { return reinterpret_cast<HINSTANCE>(v); };
  if (operation && *operation && AsciiLower(operation) != "open") return result(SE_ERR_NOASSOC);
  if (!file || !*file) return result(SE_ERR_FNF);
  // Opening a link needs no display of its own; the headless one records it.
  Display *d = DisplayIfCreated();
  if (!d && HeadlessChosen()) d = &CurrentDisplay();
  bool opened = d ? d->OpenTarget(file) : LaunchOpener(file);
  if (!opened) return result(SE_ERR_NOASSOC);
  return result(42);
}

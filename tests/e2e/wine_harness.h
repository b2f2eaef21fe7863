// Running Windows programs under Wine on a private X server, for the
// end-to-end tests: one Xvfb display and one Wine prefix per test program,
// keys and clicks through xdotool, screenshots through ImageMagick, the
// registry read from the prefix's user.reg.
#pragma once

#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace wine {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string Quote(const std::string &s) { return testsupport::ShellQuote(s); }

// The Windows build's binaries: $QUORLIN_WIN_BIN or build-win/bin.
inline std::string WinBin() {
  const char *env = std::getenv("QUORLIN_WIN_BIN");
  return env && *env ? env : testsupport::SourceDir() + "/build-win/bin";
}

inline bool HaveTools() {
  return testsupport::RunCommand("command -v wine && command -v wineboot && command -v wineserver && command -v Xvfb && "
                                 "command -v xdotool && command -v import") == 0;
}

// Screenshot pixels, top row first, 0x00RRGGBB.
struct TImage {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
  TImage Crop(int x, int y, int w, int h) const {
    TImage r;
    r.Width = w;
    r.Height = h;
    for (int j = 0; j < h; j++)
      for (int i = 0; i < w; i++)
        r.Pixels.push_back(x + i >= 0 && x + i < Width && y + j >= 0 && y + j < Height ? At(x + i, y + j) : 0);
    return r;
  }
};

// Reads any picture ImageMagick understands, through binary PPM.
inline std::optional<TImage> ReadPicture(const std::string &path) {
  testsupport::TempDir tmp;
  if (testsupport::RunCommand("convert " + Quote(path) + " -depth 8 " + Quote("ppm:" + tmp.File("p.ppm"))) != 0)
    return std::nullopt;
  std::ifstream in(tmp.File("p.ppm"), std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  if (magic != "P6" || w <= 0 || h <= 0 || max != 255) return std::nullopt;
  TImage img;
  img.Width = w;
  img.Height = h;
  img.Pixels.resize(static_cast<size_t>(w) * h);
  for (auto &p : img.Pixels) {
    unsigned char rgb[3];
    if (!in.read(reinterpret_cast<char *>(rgb), 3)) return std::nullopt;
    p = static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
  }
  return img;
}

// Share of pixels whose channels differ by more than `tolerance`.
inline double DifferentShare(const TImage &a, const TImage &b, int tolerance) {
  if (a.Width != b.Width || a.Height != b.Height || a.Pixels.empty()) return 1.0;
  size_t bad = 0;
  for (size_t i = 0; i < a.Pixels.size(); i++) {
    for (int shift : {0, 8, 16}) {
      int d = static_cast<int>((a.Pixels[i] >> shift) & 0xFF) - static_cast<int>((b.Pixels[i] >> shift) & 0xFF);
      if (std::abs(d) > tolerance) {
        bad++;
        break;
      }
    }
  }
  return static_cast<double>(bad) / static_cast<double>(a.Pixels.size());
}

// The same on averages of block x block pixels: glyphs rasterised a little
// differently (Wine's text against our own) average out, while text moved by
// a word, a line or a different page does not.
inline double BlockDifferentShare(const TImage &a, const TImage &b, int block, int tolerance) {
  if (a.Width != b.Width || a.Height != b.Height || a.Pixels.empty()) return 1.0;
  auto average = [block](const TImage &img) {
    TImage r;
    r.Width = img.Width / block;
    r.Height = img.Height / block;
    for (int y = 0; y < r.Height; y++) {
      for (int x = 0; x < r.Width; x++) {
        uint32_t sum[3] = {0, 0, 0};
        for (int j = 0; j < block; j++)
          for (int i = 0; i < block; i++) {
            uint32_t p = img.At(x * block + i, y * block + j);
            sum[0] += (p >> 16) & 0xFF;
            sum[1] += (p >> 8) & 0xFF;
            sum[2] += p & 0xFF;
          }
        uint32_t n = static_cast<uint32_t>(block * block);
        r.Pixels.push_back((sum[0] / n) << 16 | (sum[1] / n) << 8 | sum[2] / n);
      }
    }
    return r;
  };
  return DifferentShare(average(a), average(b), tolerance);
}

// A child process started without a shell in between; killed if still
// running when the object goes.
class TProcess {
public:
  // Standard output and error go to `log` (kept for a failure's message).
  TProcess(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &dir,
           const std::string &log)
      : Log(log) {
    Pid = fork();
    if (Pid == 0) {
      if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
      for (const auto &e : env) putenv(const_cast<char *>(e.c_str()));
      if (FILE *out = std::fopen(log.c_str(), "w")) {
        dup2(fileno(out), 1);
        dup2(fileno(out), 2);
      }
      std::vector<char *> args;
      for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
  }
  ~TProcess() {
    if (Pid > 0 && !Done) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
  }
  TProcess(const TProcess &) = delete;
  TProcess &operator=(const TProcess &) = delete;

  // The exit code, or nullopt while it is still running after `timeout`.
  std::optional<int> Wait(std::chrono::milliseconds timeout) {
    if (Done) return Code;
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int status = 0;
      pid_t r = waitpid(Pid, &status, WNOHANG);
      if (r == Pid) {
        Done = true;
        Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return Code;
      }
      if (std::chrono::steady_clock::now() >= end) return std::nullopt;
      std::this_thread::sleep_for(50ms);
    }
  }
  bool Running() { return !Wait(0ms).has_value(); }
  pid_t Id() const { return Pid; }
  // What the program wrote, and whether it still runs: for failure messages.
  std::string Report() {
    std::ifstream in(Log);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    auto code = Wait(0ms);
    return (code ? "exited with " + std::to_string(*code) : std::string("still running")) + "; output: " + text;
  }

private:
  std::string Log;
  pid_t Pid = -1;
  bool Done = false;
  int Code = -1;
};

// An X server of our own; its display number comes back through -displayfd.
class TDisplay {
public:
  TDisplay(int width = 1024, int height = 768) : Width(width), Height(height) {
    // A display number away from the ones other tools pick first (0, 99),
    // so nobody else's clean-up removes our socket.
    int n = 200 + static_cast<int>(getpid() % 500);
    while (fs::exists("/tmp/.X" + std::to_string(n) + "-lock") || fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) n++;
    std::string number = ":" + std::to_string(n);
    Log = "/tmp/quorlin-xvfb-" + std::to_string(n) + ".log";
    int fds[2];
    if (pipe(fds) != 0) return;
    Pid = fork();
    if (Pid == 0) {
      close(fds[0]);
      if (FILE *log = std::fopen(LogPath().c_str(), "w")) {
        dup2(fileno(log), 1);
        dup2(fileno(log), 2);
      }
      std::string fd = std::to_string(fds[1]);
      std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
      execlp("Xvfb", "Xvfb", number.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
             "tcp", "-noreset", static_cast<char *>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t got = read(fds[0], buf, sizeof buf - 1);
    // Kept open: the server writes its number again at times, and a closed
    // pipe makes that write fatal.
    Pipe = fds[0];
    if (got > 0) Name = ":" + std::to_string(std::atoi(buf));
  }
  ~TDisplay() {
    std::remove(LogPath().c_str());
    if (Pipe >= 0) close(Pipe);
    if (Pid > 0 && !Ended) {
      kill(Pid, SIGTERM);
      waitpid(Pid, nullptr, 0);
    }
  }
  bool Ready() const { return !Name.empty(); }
  // Whether the server still runs; if not, how it ended and what it said.
  std::string State() {
    if (Pid <= 0) return "not started";
    if (!Ended) {
      int status = 0;
      if (waitpid(Pid, &status, WNOHANG) == Pid) {
        Ended = true;
        How = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                  : "exited with " + std::to_string(WEXITSTATUS(status));
      }
    }
    if (!Ended) return "running";
    std::ifstream in(LogPath());
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return How + ", saying: " + text;
  }
  const std::string &LogPath() const { return Log; }

  std::string Name;
  int Width, Height;

private:
  pid_t Pid = -1;
  bool Ended = false;
  std::string How;
  std::string Log;
  int Pipe = -1;
};

// A private Wine prefix on its own display.
class TSession {
public:
  // On a display of the given size (1024 x 768 unless a test needs more room).
  explicit TSession(int width = 1024, int height = 768) : Display(width, height) {
    if (!Display.Ready()) return;
    Prefix = Dir.File("prefix");
    Env = {"WINEPREFIX=" + Prefix, "FONTCONFIG_FILE=" + testsupport::WineFontConfig(Dir.Path()), "WINEDEBUG=-all",
           "WINEDLLOVERRIDES=mscoree,mshtml=", "DISPLAY=" + Display.Name};
    Ready = Shell("wineboot -i") == 0;
  }
  ~TSession() {
    if (!Prefix.empty()) Shell("wineserver -k");
  }

  // One session per test program: making a prefix takes seconds.
  static TSession *Get() {
    static std::unique_ptr<TSession> session = [] {
      std::unique_ptr<TSession> s;
      if (!HaveTools()) return s;
      s = std::make_unique<TSession>();
      if (!s->Ready) s.reset();
      return s;
    }();
    return session.get();
  }

  // A shell command with the session's environment (tools only, never input).
  int Shell(const std::string &command, std::string *out = nullptr) {
    static const bool trace = std::getenv("QUORLIN_E2E_TRACE") != nullptr;
    if (trace) {
      static auto start = std::chrono::steady_clock::now();
      std::fprintf(stderr, "[%7.2f] %s\n",
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), command.c_str());
    }
    std::string env;
    for (const auto &e : Env) env += Quote(e) + " ";
    return testsupport::RunCommand("env " + env + command, out);
  }

  std::unique_ptr<TProcess> Start(const std::string &exe, const std::vector<std::string> &args = {},
                                  const std::string &dir = "") {
    // A server that lingers one second instead of three makes FlushRegistry quick.
    Shell("wineserver -p1");
    std::vector<std::string> argv = {"wine", exe};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<TProcess>(argv, Env, dir, Dir.File("run-" + std::to_string(++Runs) + ".log"));
  }

  // Has Wine write the registry back to user.reg: the server saves it when
  // told to end (call once the program under test has ended).
  void FlushRegistry() {
    Shell("wineserver -k");
    Shell("wineserver -w");
  }

  // The REG_SZ value under HKCU\<key> from user.reg; nullopt when absent.
  // Key names compare without case, as in the registry.
  std::optional<std::string> ReadUserValue(const std::string &key, const std::string &name) {
    std::ifstream in(Prefix + "/user.reg");
    std::string wanted = "[";
    for (char c : key) wanted += c == '\\' ? std::string("\\\\") : std::string(1, c);
    wanted += "]";
    auto lower = [](std::string s) {
      for (auto &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    };
    std::string line;
    bool inKey = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] == '[') {
        inKey = lower(line.substr(0, wanted.size())) == lower(wanted) && line.size() > wanted.size() &&
                line[wanted.size()] == ' ';
        continue;
      }
      std::string prefix = "\"" + name + "\"=\"";
      if (inKey && line.rfind(prefix, 0) == 0 && line.size() > prefix.size() && line.back() == '"') {
        std::string v = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        std::string out;
        for (size_t i = 0; i < v.size(); i++) {
          if (v[i] == '\\' && i + 1 < v.size()) i++;
          out.push_back(v[i]);
        }
        return out;
      }
    }
    return std::nullopt;
  }

  // X windows whose name matches `pattern` (xdotool's regular expression).
  std::vector<std::string> Windows(const std::string &pattern) {
    std::string out;
    Shell("xdotool search --onlyvisible --name " + Quote(pattern), &out);
    std::vector<std::string> ids;
    size_t at = 0;
    while (at < out.size()) {
      size_t nl = out.find('\n', at);
      std::string id = out.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
      if (!id.empty()) ids.push_back(id);
      if (nl == std::string::npos) break;
      at = nl + 1;
    }
    return ids;
  }

  std::optional<std::string> WaitForWindow(const std::string &pattern, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    do {
      auto ids = Windows(pattern);
      if (!ids.empty()) return ids.front();
      std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
  }

  struct TGeometry {
    int X = 0, Y = 0, Width = 0, Height = 0;
  };
  std::optional<TGeometry> Geometry(const std::string &window) {
    std::string out;
    if (Shell("xdotool getwindowgeometry --shell " + window, &out) != 0) return std::nullopt;
    TGeometry g;
    auto field = [&](const char *name) {
      size_t at = out.find(std::string(name) + "=");
      return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + std::strlen(name) + 1);
    };
    g.X = field("X");
    g.Y = field("Y");
    g.Width = field("WIDTH");
    g.Height = field("HEIGHT");
    if (g.Width <= 0 || g.Height <= 0) return std::nullopt;
    return g;
  }

  // Keys go to the focused window, as a user's would.
  void Keys(const std::string &window, const std::string &keys) {
    if (!window.empty()) Shell("xdotool windowfocus --sync " + window);
    Shell("xdotool key --delay 80 " + keys);
  }
  // Without --sync: xdotool can wait for a motion that never comes when the
  // pointer is already there.
  void MouseTo(int x, int y) {
    Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
    std::this_thread::sleep_for(100ms);
  }
  void Click(int x, int y) {
    MouseTo(x, y);
    Shell("xdotool click 1");
  }

  std::optional<TImage> Screenshot(const std::string &keepAs = "") {
    std::string file = Dir.File("shot.png");
    if (Shell("import -window root " + Quote(file)) != 0) return std::nullopt;
    if (!keepAs.empty()) {
      std::error_code ec;
      fs::copy_file(file, keepAs, fs::copy_options::overwrite_existing, ec);
    }
    return ReadPicture(file);
  }

  // The X server's view of things, for failure messages.
  std::string Describe() {
    std::string out;
    Shell("xwininfo -root -tree 2>&1 | head -20", &out);
    return "display " + Display.Name + " (" + Display.State() + "):\n" + out;
  }

  // A folder kept after the test for screenshots that explain a failure.
  std::string ArtifactDir(const std::string &test) {
    std::string dir = testsupport::BinDir() + "/../e2e-artifacts/" + test;
    fs::create_directories(dir);
    return dir;
  }

  testsupport::TempDir Dir;
  TDisplay Display;
  std::string Prefix;
  std::vector<std::string> Env;
  bool Ready = false;
  int Runs = 0;
};

} // namespace wine

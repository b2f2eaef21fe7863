/*
 * Gives tests scratch directories, file access, shell commands, scoped environment changes, a Wine
 * installation and a background FIFO reader. External programs go through RunCommand, which
 * captures their output in a TempDir that lives for that one call. WinePrefix builds on it: Get
 * sets up one prefix per process, and the environment assignments made in the constructor are put
 * before each wine command. Cleanup is tied to destructors, so a test that leaves early by an
 * exception still has its directories, variables and reader thread dealt with.
 */
#include "testsupport.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

std::string SourceDir() { return QUORLIN_SOURCE_DIR; }
std::string DataDir() { return QUORLIN_TEST_DATA; }
std::string BinDir() { return QUORLIN_BIN_DIR; }

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quorlin-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so tmpl holds the real path afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  PathName = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(PathName, ec);
}

bool DamagePageRecord(std::vector<uint8_t> &book, int page) {
  auto at = [&](size_t offset, uint32_t &value) {
    if (offset + 4 > book.size()) return false;
    value = book[offset] | (book[offset + 1] << 8) | (book[offset + 2] << 16) | (uint32_t(book[offset + 3]) << 24);
    return true;
  };
  // Header, entry table, image block and anchor block, then the page table.
  size_t offset = 1603;
  uint32_t length = 0;
  for (int part = 0; part < 3; ++part) {
    if (!at(offset, length)) return false;
    offset += 4 + size_t(length);
  }
  uint32_t count = 0, record = 0, payload = 0;
  // The last table entry is refused as a page: with a count of 4, pages 0 to 2 are accepted.
  if (!at(offset, count) || page < 0 || uint32_t(page) + 1 >= count) return false;
  if (!at(offset + 4 + 4 * size_t(page), record) || !at(size_t(record) + 1, payload) || payload < 16) return false;
  // Five bytes precede the payload, its length at the second of them. With record 2000 and payload
  // 100, bytes 2055 to 2058 change; the minimum of 16 keeps all four inside the payload, and the
  // length itself stays intact.
  size_t middle = size_t(record) + 5 + payload / 2;
  if (middle + 4 > book.size()) return false;
  for (size_t i = middle; i < middle + 4; ++i) book[i] ^= 0x5A;
  return true;
}

std::vector<uint8_t> ReadFileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

int RunCommand(const std::string &command, std::string *out, std::string *err) {
  TempDir dir;
  // The parentheses make the redirections cover a whole list such as "a && b", not just its last
  // command.
  std::string full = "(" + command + ") >" + dir.File("out") + " 2>" + dir.File("err");
  int status = std::system(full.c_str());
  auto slurp = [](const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  if (out) *out = slurp(dir.File("out"));
  if (err) *err = slurp(dir.File("err"));
  if (status == -1) return -1;
  // An exit code is returned as it is; a shell ended by signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string XvfbRun(int width, int height) {
  return "xvfb-run -a -s '-screen 0 " + std::to_string(width) + "x" + std::to_string(height) + "x24 -noreset' ";
}

TScopedEnv::TScopedEnv(const char *name, const char *value) : Name(name) {
  // Had tells a variable that was unset from one that was set but empty, so the destructor
  // restores either state.
  if (const char *old = std::getenv(name)) Saved = old, Had = true;
  if (value) setenv(name, value, 1);
  else unsetenv(name);
}

TScopedEnv::~TScopedEnv() {
  if (Had) setenv(Name.c_str(), Saved.c_str(), 1);
  else unsetenv(Name.c_str());
}

std::string ShellQuote(const std::string &s) {
  std::string q = "'";
  // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
  // escaped quote and reopens: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

WinePrefix *WinePrefix::Get() {
  // Runs once, at the first call. A null result, from absent tools or a failed setup, is kept too,
  // so later calls do not try again.
  static std::unique_ptr<WinePrefix> prefix = [] {
    std::unique_ptr<WinePrefix> p;
    if (RunCommand("command -v wine && command -v wineboot") != 0) return p;
    p.reset(new WinePrefix());
    if (!p->Ready) p.reset();
    return p;
  }();
  return prefix.get();
}

std::string WineFontConfig(const std::string &dir) {
  // Wine reads every file of the directories it is given whatever the
  // configuration rejects, so the directories are listed one by one.
  std::string path = dir + "/fonts.conf";
  std::ofstream out(path);
  out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
  std::error_code ec;
  for (const auto &kind : std::filesystem::directory_iterator("/usr/share/fonts", ec)) {
    if (!kind.is_directory()) continue;
    for (const auto &family : std::filesystem::directory_iterator(kind.path(), ec))
      if (family.path().filename() != "liberation2") out << "  <dir>" << family.path().string() << "</dir>\n";
  }
  out << "  <cachedir>" << dir << "/fontcache</cachedir>\n</fontconfig>\n";
  return path;
}

WinePrefix::WinePrefix() {
  Assignments = "WINEPREFIX=" + ShellQuote(Dir.File("prefix")) + " FONTCONFIG_FILE=" +
                ShellQuote(WineFontConfig(Dir.Path())) + " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";
  Ready = RunCommand(Assignments + "wineboot -i") == 0;
  // The Windows faces the books may name, replaced by their metric-compatible
  // stand-ins as a Windows system has the originals.
  for (const char *pair : {"Arial=Liberation Sans", "Times New Roman=Liberation Serif", "Courier New=Liberation Mono"}) {
    std::string p = pair;
    size_t eq = p.find('=');
    Ready = Ready && RunCommand(Assignments + "wine reg add 'HKCU\\Software\\Wine\\Fonts\\Replacements' /v " +
                                ShellQuote(p.substr(0, eq)) + " /d " + ShellQuote(p.substr(eq + 1)) + " /f") == 0;
  }
}

// The body runs before the members are destroyed, so the server is told to stop before Dir removes
// the prefix.
WinePrefix::~WinePrefix() { RunCommand(Assignments + "wineserver -k"); }

int WinePrefix::Run(const std::string &args, std::string *out, std::string *err) {
  std::string raw;
  int rc = RunCommand(Assignments + "wine " + args, &raw, err);
  if (out) {
    out->clear();
    for (char c : raw)
      if (c != '\r') out->push_back(c);
  }
  return rc;
}

// With O_NONBLOCK the open returns at once even if no writer has the FIFO open yet.
TFifoReader::TFifoReader(const std::string &path) : Fd(open(path.c_str(), O_RDONLY | O_NONBLOCK)) {
  if (Fd >= 0) Reader = std::thread([this] { Run(); });
}

TFifoReader::~TFifoReader() { Finish(); }

std::string TFifoReader::Finish() {
  Done = true;
  // Joining first means Bytes and Fd are no longer in use by the thread. A second call, as from
  // the destructor, finds nothing to join or close and returns the same bytes.
  if (Reader.joinable()) Reader.join();
  if (Fd >= 0) close(Fd);
  Fd = -1;
  return Bytes;
}

void TFifoReader::Run() {
  char buffer[65536];
  for (;;) {
    pollfd p{Fd, POLLIN, 0};
    poll(&p, 1, 20);
    // Zero means no writer has the FIFO open, EAGAIN that one does but has sent nothing new. Done
    // is looked at in the first case, so Finish waits until a connected writer closes its end.
    const ssize_t n = read(Fd, buffer, sizeof buffer);
    if (n > 0) {
      Bytes.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EAGAIN) {
      // No writer: one came and went, or none is coming.
      if (!Bytes.empty() || Done) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2)); // poll does not wait for a first writer
    }
  }
}

} // namespace testsupport

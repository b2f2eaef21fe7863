// The registry on its per-user file: case-insensitive keys, buffer sizes,
// any bytes in names and values, atomic writes, damaged and unreadable files,
// stores that are no files, leftovers of killed saves, and two processes
// writing at once.
#include "platform/emulation/registry_seams.h"
#include "platform/win32.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A path that can't be opened gives an empty string instead of an error. The stream iterator skips
// nothing, so NULs and line ends arrive as stored.
std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held. The stream is closed on return, so the next registry call sees all
// the bytes. The directory has to exist already.
void Spit(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// gtest builds a new fixture for each test, so each has its own directory and starts with no
// store. The path travels in an environment variable, which forked children inherit and so share
// the same store.
class Registry : public ::testing::Test {
protected:
  void SetUp() override {
    Store = Dir.File("sub/registry");
    setenv("QUORLIN_REGISTRY", Store.c_str(), 1);
  }
  void TearDown() override { unsetenv("QUORLIN_REGISTRY"); }

  // Returns the first failure, whether from creating the key or setting the value. The length
  // passed is exactly value.size(): NULs inside the value are kept and no terminator is added.
  LSTATUS Write(const char *key, const char *name, const std::string &value) {
    HKEY k;
    LSTATUS s = RegCreateKeyA(HKEY_CURRENT_USER, key, &k);
    if (s != ERROR_SUCCESS) return s;
    s = RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.data()), static_cast<DWORD>(value.size()));
    RegCloseKey(k);
    return s;
  }

  // The value's bytes, or the error code as text.
  std::string Read(const char *key, const char *name, DWORD buffer = 16384) {
    // Errors come back as text so that one comparison covers both outcomes: "error 2" is
    // ERROR_FILE_NOT_FOUND, from a missing key as well as a missing value. A value longer than the
    // buffer gives the text of ERROR_MORE_DATA.
    HKEY k;
    LSTATUS s = RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &k);
    if (s != ERROR_SUCCESS) return "error " + std::to_string(s);
    std::string data(buffer, '\0');
    // On input the size is the room in the buffer, on output the length of the value, which is why
    // the result is cut to it.
    DWORD size = buffer, type = 0;
    s = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE *>(data.data()), &size);
    RegCloseKey(k);
    if (s != ERROR_SUCCESS) return "error " + std::to_string(s);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    return data.substr(0, size);
  }

  testsupport::TempDir Dir;
  std::string Store;
};

TEST_F(Registry, KeyAndValueNamesCompareWithoutCase) {
  // The explicit length 3 keeps the terminator as part of the value; built from the bare literal,
  // the string would stop at "12".
  ASSERT_EQ(Write("Software\\Quorlin\\Books\\Tom s Diary Part 2\\1", "LastViewedPage", std::string("12\0", 3)),
            ERROR_SUCCESS);
  EXPECT_EQ(Read("SOFTWARE\\Quorlin\\books\\TOM S DIARY PART 2\\1", "lastviewedpage"), std::string("12\0", 3));
  // Parent keys exist too.
  EXPECT_EQ(Read("software\\quorlin\\Books", "LastViewedPage"), "error 2");
  EXPECT_EQ(Read("Software\\Quorlin\\Nothing", "x"), "error 2");
  // Writing again through another spelling replaces the one value.
  ASSERT_EQ(Write("software\\QUORLIN\\books\\tom s diary part 2\\1", "LASTVIEWEDPAGE", "13"), ERROR_SUCCESS);
  EXPECT_EQ(Read("Software\\Quorlin\\Books\\Tom s Diary Part 2\\1", "LastViewedPage"), "13");
  // The spelling of the first write is the one stored: neither the lower-case name used for
  // reading nor the upper-case one of the second write may appear.
  std::string file = Slurp(Store);
  EXPECT_EQ(file.find("lastviewedpage"), std::string::npos);
  EXPECT_EQ(file.find("LASTVIEWEDPAGE"), std::string::npos);
}

TEST_F(Registry, ALongValueNeedsABigEnoughBuffer) {
  std::string big(20000, 'x');
  ASSERT_EQ(Write("Software\\Quorlin\\Setup", "Big", big), ERROR_SUCCESS);
  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Quorlin\\Setup", 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS);
  std::string buf(16384, '\0');
  DWORD size = 16384;
  // 16384 bytes can't hold 20000, so the call fails but still reports the size needed, which a
  // caller can use to allocate and ask again.
  EXPECT_EQ(RegQueryValueExA(k, "Big", nullptr, nullptr, reinterpret_cast<BYTE *>(buf.data()), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 20000u);
  size = 0;
  // With no buffer the call is a pure size query, so it succeeds even though size went in as 0.
  EXPECT_EQ(RegQueryValueExA(k, "Big", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 20000u);
  buf.assign(20000, '\0');
  size = 20000;
  EXPECT_EQ(RegQueryValueExA(k, "Big", nullptr, nullptr, reinterpret_cast<BYTE *>(buf.data()), &size), ERROR_SUCCESS);
  EXPECT_EQ(buf, big);
  EXPECT_EQ(RegQueryValueExA(k, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  // The first close ends the handle, so a second close of the same value has to be recognised as
  // stale.
  EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, AnyBytesSurviveInNamesAndValues) {
  // The 18 bytes contain no NUL, because the name is passed as a C string and would end there.
  // "%20" looks like an escape already: stored without escaping its percent sign, it would come
  // back as a space.
  std::string nasty("a b%20\n\r\t:=\"[]\\x\xff\x01", 18);
  // The tail imitates a value record and the END line, so a value written raw would be taken for
  // the file's own structure.
  std::string value = nasty + std::string("\0middle\0", 8) + "V 1 :x :y\nEND\n";
  ASSERT_EQ(Write("Software\\Quorlin\\Odd key %41 \xc0\xff", nasty.c_str(), value), ERROR_SUCCESS);
  EXPECT_EQ(Read("Software\\Quorlin\\ODD KEY %41 \xc0\xff", nasty.c_str()), value);
  // One line per record: nothing in the file breaks a line but the format.
  std::string file = Slurp(Store);
  size_t lines = 0;
  for (char c : file) lines += c == '\n';
  EXPECT_EQ(lines, 6u); // header, 3 keys, 1 value, END
}

TEST_F(Registry, AQueryOnlyKeyCannotBeWritten) {
  ASSERT_EQ(Write("Software\\Quorlin\\Setup", "FirstLaunch", "True"), ERROR_SUCCESS);
  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorlin\\Setup", 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS);
  // The length 3 counts the terminator of "No". The refusal comes from the rights the handle was
  // opened with, since the same user has just written this value through Write.
  EXPECT_EQ(RegSetValueExA(k, "FirstLaunch", 0, REG_SZ, reinterpret_cast<const BYTE *>("No"), 3), ERROR_ACCESS_DENIED);
  RegCloseKey(k);
  EXPECT_EQ(Read("Software\\Quorlin\\Setup", "FirstLaunch"), "True");
}

TEST_F(Registry, ACrashBetweenWritingAndRenamingKeepsTheOldValues) {
  ASSERT_EQ(Write("Software\\Quorlin\\Setup", "FirstLaunch", "True"), ERROR_SUCCESS);
  std::string before = Slurp(Store);
  // The simulated crash ends the process, so it has to happen in a child. The seam is set after
  // the fork and therefore changes only the child's copy; later writes in the parent run normally.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    qplat::seams::RegistryCrashBeforeRename = true;
    Write("Software\\Quorlin\\Setup", "Other", "value");
    _exit(0); // not reached: the write dies first
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // 99 shows that the write died at the seam; had it returned, the _exit(0) after it would have
  // given 0.
  EXPECT_EQ(WEXITSTATUS(status), 99);
  EXPECT_EQ(Slurp(Store), before);
  EXPECT_EQ(Read("Software\\Quorlin\\Setup", "FirstLaunch"), "True");
  EXPECT_EQ(Read("Software\\Quorlin\\Setup", "Other"), "error 2");
  // The next write works in spite of the temporary file left behind, and
  // removes it.
  const std::string left = Store + ".tmp." + std::to_string(child);
  EXPECT_EQ(access(left.c_str(), F_OK), 0);
  ASSERT_EQ(Write("Software\\Quorlin\\Setup", "Other", "again"), ERROR_SUCCESS);
  EXPECT_NE(access(left.c_str(), F_OK), 0);
  EXPECT_EQ(Read("Software\\Quorlin\\Setup", "Other"), "again");
  EXPECT_EQ(Read("Software\\Quorlin\\Setup", "FirstLaunch"), "True");
}

TEST_F(Registry, ADamagedFileReadsAsEmptyAndIsKeptAside) {
  // Most entries break a single rule: a record type that is not a number, an escape with a non-hex
  // digit or cut after one digit, a record after END, or an END without its line end. Accepting
  // one would mean loading part of a store as if it were whole.
  const std::string damaged[] = {
      "garbage\x00\x01 not a registry",
      "QUORLIN-REGISTRY 1\nK :HKEY_CURRENT_USER\\Software\n", // cut short: no END
      "QUORLIN-REGISTRY 1\nV 1 :a :b\nEND\n",                   // a value outside any key
      "QUORLIN-REGISTRY 1\nK :HKEY_CURRENT_USER\nV x :a :b\nEND\n",
      "QUORLIN-REGISTRY 1\nK :HKEY_CURRENT_USER\nV 1 :a :%G1\nEND\n",
      "QUORLIN-REGISTRY 1\nK :HKEY_CURRENT_USER\nV 1 :a :b%4\nEND\n",
      "QUORLIN-REGISTRY 1\nEND\nK :HKEY_CURRENT_USER\n",
      "QUORLIN-REGISTRY 1\nEND",
  };
  for (const std::string &bytes : damaged) {
    // A good store comes first, so that the directory exists for Spit and the value that then
    // reads as missing had really been there.
    ASSERT_EQ(Write("Software\\Quorlin\\Setup", "FirstLaunch", "True"), ERROR_SUCCESS);
    Spit(Store, bytes);
    // Removes the copy set aside in the round before; otherwise the check below could be reading
    // old bytes. In the first round there is nothing to remove.
    unlink((Store + ".bad").c_str());
    EXPECT_EQ(Read("Software\\Quorlin\\Setup", "FirstLaunch"), "error 2") << bytes;
    EXPECT_EQ(Slurp(Store), bytes); // reading changes nothing
    // Reading left the damaged file in place; it is the write that moves it to ".bad" and starts a
    // new store.
    ASSERT_EQ(Write("Software\\Quorlin\\Setup", "FirstLaunch", "True"), ERROR_SUCCESS);
    EXPECT_EQ(Slurp(Store + ".bad"), bytes);
    EXPECT_EQ(Read("Software\\Quorlin\\Setup", "FirstLaunch"), "True");
  }
}

TEST_F(Registry, AFileThatCannotBeReadIsNeverReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ASSERT_EQ(Write("Software\\Quorlin\\Setup", "FirstLaunch", "True"), ERROR_SUCCESS);
  std::string before = Slurp(Store);
  chmod(Store.c_str(), 0);
  // Treating the unreadable file as empty would save a store holding only "Other" and lose
  // FirstLaunch, so the write has to fail.
  EXPECT_NE(Write("Software\\Quorlin\\Setup", "Other", "x"), ERROR_SUCCESS);
  // Permission must be back before the comparison, as Slurp returns an empty string for a file it
  // can't open.
  chmod(Store.c_str(), 0600);
  EXPECT_EQ(Slurp(Store), before);
}

TEST_F(Registry, AStoreThatIsNotAFileIsPassedOverAsADamagedOne) {
  // A directory, a FIFO (which must not hang the reader) and a device: each
  // reads as an empty store and is kept aside on the next write.
  mkdir(Dir.File("sub").c_str(), 0700);
  // Type is what lstat must report for the entry set aside. For the device that is S_IFLNK, since
  // Make only places a link to /dev/zero at the store's path.
  struct Kind {
    const char *Name;
    void (*Make)(const std::string &);
    mode_t Type;
  } kinds[] = {
      {"directory", [](const std::string &p) { mkdir(p.c_str(), 0700), std::ofstream(p + "/keep") << "x"; }, S_IFDIR},
      {"FIFO", [](const std::string &p) { mkfifo(p.c_str(), 0600); }, S_IFIFO},
      {"device", [](const std::string &p) { (void)!symlink("/dev/zero", p.c_str()); }, S_IFLNK},
  };
  for (const Kind &k : kinds) {
    SCOPED_TRACE(k.Name);
    k.Make(Store);
    EXPECT_EQ(Read("Software\\Quorlin\\Setup", "FirstLaunch"), "error 2");
    ASSERT_EQ(Write("Software\\Quorlin\\Setup", "FirstLaunch", "True"), ERROR_SUCCESS);
    EXPECT_EQ(Read("Software\\Quorlin\\Setup", "FirstLaunch"), "True");
    struct stat st;
    // lstat looks at the link itself; stat would follow it and report the device behind it.
    ASSERT_EQ(lstat((Store + ".bad").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, k.Type);
    if (k.Type == S_IFDIR) {
      EXPECT_EQ(Slurp(Store + ".bad/keep"), "x");
    }
    // Both paths must be free for the next kind, and the directory kind has a file inside, so a
    // plain unlink would not do.
    testsupport::RunCommand("rm -rf " + testsupport::ShellQuote(Store) + " " + testsupport::ShellQuote(Store + ".bad"));
  }
}

TEST_F(Registry, TemporaryFilesOfKilledSavesGoAtTheNextSave) {
  ASSERT_EQ(Write("Software\\Quorlin", "x", "1"), ERROR_SUCCESS);
  // The number of a process that has ended, and of one that still runs.
  pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  // Until it is reaped, an ended child still holds its process number as a zombie.
  waitpid(gone, nullptr, 0);
  const std::string stale = Store + ".tmp." + std::to_string(gone);
  // The parent is certain to be another live process. This process's own number would not do, as
  // its next save uses that very name.
  const std::string running = Store + ".tmp." + std::to_string(getppid());
  const std::string other = Store + ".tmp.notapid";
  for (const std::string &f : {stale, running, other}) Spit(f, "QUORLIN-REGISTRY 1\n");
  ASSERT_EQ(Write("Software\\Quorlin", "x", "2"), ERROR_SUCCESS);
  EXPECT_NE(access(stale.c_str(), F_OK), 0) << "the killed save's file is left";
  EXPECT_EQ(access(running.c_str(), F_OK), 0) << "a running process's file was removed";
  EXPECT_EQ(access(other.c_str(), F_OK), 0);
  EXPECT_EQ(Read("Software\\Quorlin", "x"), "2");
}

TEST_F(Registry, TheStoreLivesUnderXdgConfigHomeByDefault) {
  unsetenv("QUORLIN_REGISTRY");
  // Copied into a string because the setenv below may invalidate the pointer getenv returned. An
  // empty variable is treated like an unset one when it is restored.
  std::string old = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  setenv("XDG_CONFIG_HOME", Dir.Path().c_str(), 1);
  ASSERT_EQ(Write("Software\\Quorlin", "x", "1"), ERROR_SUCCESS);
  struct stat st;
  EXPECT_EQ(stat(Dir.File("quorlin/registry").c_str(), &st), 0);
  // The mask drops the file type bits: only the owner may read and write the store.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  if (old.empty()) unsetenv("XDG_CONFIG_HOME");
  else setenv("XDG_CONFIG_HOME", old.c_str(), 1);
}

TEST_F(Registry, TwoProcessesWritingAtOnceLoseNothing) {
  pid_t kids[2];
  for (int p = 0; p < 2; p++) {
    kids[p] = fork();
    ASSERT_GE(kids[p], 0);
    if (kids[p] == 0) {
      // Each process adds 25 values to the one shared file, 50 in all. If a save started from a
      // copy loaded before the other's last save, it would drop the other's newest value.
      for (int i = 0; i < 25; i++) {
        std::string name = std::string("v") + std::to_string(p) + "_" + std::to_string(i);
        if (Write("Software\\Quorlin\\Race", name.c_str(), name) != ERROR_SUCCESS) _exit(1);
      }
      // The child must leave here; returning would make it carry on with the parent's part of the
      // test.
      _exit(0);
    }
  }
  for (pid_t k : kids) {
    int status = 0;
    waitpid(k, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int p = 0; p < 2; p++)
    for (int i = 0; i < 25; i++) {
      std::string name = std::string("v") + std::to_string(p) + "_" + std::to_string(i);
      // Each value equals its own name, so a mixed-up record shows as well as a lost one.
      EXPECT_EQ(Read("Software\\Quorlin\\Race", name.c_str()), name);
    }
}

TEST_F(Registry, OtherRootsAndBadHandlesAreRefused) {
  HKEY k;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &k), ERROR_ACCESS_DENIED);
  // A made-up handle gets a different error from a real root that is merely not supported.
  EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(0x1234), "x", 0, KEY_READ, &k), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "a", nullptr), ERROR_INVALID_PARAMETER);
}

} // namespace

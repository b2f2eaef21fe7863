// Build step of the Linux reader: appends resources (the icon "MAINICON",
// the cursor "HANDPOINT", ...) to a program file, in the archive format the
// Linux FindResourceA reads.
//   quorlin-addres PROGRAM TYPE NAME FILE [TYPE NAME FILE ...]
// TYPE and NAME are texts or "#number" (RT_ICON is #3, RT_CURSOR #1).
#include "base/appendres.h"
#include "programfile.h"

#include <cstdio>
#include <exception>

int main(int argc, char **argv) {
  if (argc < 5 || (argc - 2) % 3 != 0) {
    std::fprintf(stderr, "usage: quorlin-addres PROGRAM TYPE NAME FILE [TYPE NAME FILE ...]\n");
    return 2;
  }
  try {
    const std::string program = argv[1];
    std::vector<appendres::NewEntry> entries;
    for (int i = 2; i + 2 < argc; i += 3)
      entries.push_back({appendres::ResName::Parse(argv[i]), appendres::ResName::Parse(argv[i + 1]), ReadWholeFile(argv[i + 2])});
    const std::string appended = appendres::Append(ReadWholeFile(program), entries);
    WriteOutputFile(program, appended.data(), appended.size(), true);
    return 0;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "quorlin-addres: %s\n", e.what());
    return 1;
  }
}

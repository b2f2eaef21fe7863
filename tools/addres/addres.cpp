// Build step of the Linux reader: appends resources (the icon "MAINICON",
// the cursor "HANDPOINT", ...) to a program file, in the archive format the
// Linux FindResourceA reads.
//   quorlin-addres PROGRAM TYPE NAME FILE [TYPE NAME FILE ...]
// TYPE and NAME are texts or "#number" (RT_ICON is #3, RT_CURSOR #1).
#include "bookdata/appendres.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

static std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int main(int argc, char **argv) {
  if (argc < 5 || (argc - 2) % 3 != 0) {
    std::fprintf(stderr, "usage: quorlin-addres PROGRAM TYPE NAME FILE [TYPE NAME FILE ...]\n");
    return 2;
  }
  try {
    const std::string program = argv[1];
    std::vector<appendres::NewEntry> entries;
    for (int i = 2; i + 2 < argc; i += 3)
      entries.push_back({appendres::ResName::Parse(argv[i]), appendres::ResName::Parse(argv[i + 1]), ReadAll(argv[i + 2])});
    std::string out = appendres::Append(ReadAll(program), entries);
    // Written beside the program and renamed over it, keeping its mode.
    const std::string temp = program + ".addres";
    {
      std::ofstream o(temp, std::ios::binary | std::ios::trunc);
      o.write(out.data(), static_cast<std::streamsize>(out.size()));
      if (!o) throw std::runtime_error("cannot write " + temp);
    }
    std::filesystem::permissions(temp, std::filesystem::status(program).permissions());
    std::filesystem::rename(temp, program);
    return 0;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "quorlin-addres: %s\n", e.what());
    return 1;
  }
}

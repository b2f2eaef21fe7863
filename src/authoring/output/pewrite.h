// Writing resources into program files: a Windows program with its resource
// section rebuilt, a Linux reader with resources appended.
#pragma once

#include "bookdata/peresource.h"

#include <cstdint>
#include <string>
#include <vector>

// The standard PE checksum of the file, with the 4 bytes at checksumOffset
// counted as zero.
uint32_t PeChecksum(const std::string &bytes, uint32_t checksumOffset);

// The bytes of a resource section holding `resources`, for a section that
// starts at `rva`.
std::string BuildResourceSection(const std::vector<TPeResource> &resources, uint32_t rva);

// Adds `data` as type/name, replacing every language of an existing resource
// of that type and name (the first one's language is kept).
void SetResource(std::vector<TPeResource> &resources, const TResId &type, const TResId &name,
                 const std::string &data);

// A new program file: `pe` with its resources replaced by `resources`. The
// overlay after the sections is kept; a signature is removed (it could no
// longer match) and a note about that is added to `notes`.
std::string WriteResources(const TPeFile &pe, const std::vector<TPeResource> &resources,
                           std::vector<std::string> *notes = nullptr);

// The reader program `program` with `book` as its RCDATA "QUORLIN".
std::string WithBookResource(const std::string &program, const std::string &book,
                             std::vector<std::string> *notes = nullptr);

// A Linux reader program with `book` appended as its "QUORLIN" resource
// (an earlier book is replaced).
std::string WithBookAppended(const std::string &program, const std::string &book);

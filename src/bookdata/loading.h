// LoadBook, which turns a container into the open book and the process-wide
// tables, and where it finds the container.
#pragma once

#include "bookdata/container.h"

#include <functional>
#include <memory>
#include <string>

// The code page a book records in its "codepage" entry (decimal text): one of
// 1250-1258, or 0 when the entry is missing or names none of them. Fonts of
// a book with a code page get its character set; the others the system's.
int BookCodePage(const ttable &entries);

// Where LoadBook takes its container from when the program carries no book
// resource. An override (set by the Linux reader from its one argument, or
// by tests) replaces "book.bin" and the fixed path.
void SetBookSourceOverride(std::string bytes);
void SetBookPathOverride(std::string path);
void ClearBookSourceOverride();
// The fixed path tried last, chosen when the reader is built.
const char *FallbackBookPath();

class TBook;

// Fills the book from its container (header, entries, interface texts, then
// pictures, anchors, page table and styles). The notification, when given,
// runs once, right after the interface texts are loaded.
void LoadBook(TBook &book, const std::function<void()> &notification = {});
// The program's QUORLIN resource must lie inside the program's image: its
// size comes from the program file and may be damaged. Range error otherwise.
void CheckResourceInImage(const void *data, uint32_t size, const void *imageBase, uint32_t imageSize);
// The same from a given stream; the book takes ownership of it.
void LoadBookFrom(TBook &book, std::unique_ptr<TFile> source, const std::function<void()> &notification = {});

// Shared by `info` and `page`: reading a book file and writing JSON.
#pragma once

#include <string>

class TBook;

// The container bytes of BOOK (the one place that decides what BOOK may be).
std::string ReadBookBytes(const std::string &path);

// Loads the book from its bytes without any window; errors name what is wrong.
void OpenBookForTool(TBook &book, const std::string &path);

// A JSON string literal; bytes from 0x80 up are read as code page 1252.
std::string JsonString(const std::string &bytes);

// Shared by `info` and `page`: reading a book file and writing JSON.
#pragma once

#include <string>

class TBook;

// The container bytes of BOOK (the one place that decides what BOOK may be).
std::string ReadBookBytes(const std::string &path);

// Loads the book from its bytes without any window; errors name what is wrong.
void OpenBookForTool(TBook &book, const std::string &path);

// The code page the book's texts are shown in: the one the book records, or
// 1252 for a book that records none. Set by OpenBookForTool.
int ShownCodePage();
// Book bytes as UTF-8 text, read in that code page.
std::string ShownText(const std::string &bytes);

// A JSON string literal; bytes from 0x80 up are read in that code page.
std::string JsonString(const std::string &bytes);

#ifndef POSL_DIALOGUE_CONSOLE_H_
#define POSL_DIALOGUE_CONSOLE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "dialogue/catalogue.h"

// What the host tells of the user and of the screen, and how text reaches it: one file for each
// host (console_posix.cpp, console_windows.cpp).

// Sets the locale's encoding and messages (the C library's strerror) from the environment.
void take_user_locale();

// The language the user reads, where the output can show it: on POSIX hosts the locale's
// (language_for), on Windows Russian where the user's language is and standard output is a
// console, which shows Unicode.
Language user_language();

// How many columns a line on standard output may fill at a terminal: 0 when it is none, or its
// size is unknown.
std::size_t output_columns();

enum class Stream : unsigned char { kOut, kErr };

// Writes `text`, UTF-8, whole and flushed to standard output or error; false, with errno saying
// why, when it could not. A console of Windows gets it as Unicode.
bool write_text(Stream stream, std::string_view text);

// Whether standard input's text is UTF-8 for a user who reads a translation: the locale's on
// POSIX hosts; on Windows a file's, but not a console's, which gives its code page's bytes.
bool input_is_utf8();

// The bytes of one character of standard input, for a user who reads a translation, as UTF-8.
std::string input_as_utf8(const std::string& bytes);

#endif  // POSL_DIALOGUE_CONSOLE_H_

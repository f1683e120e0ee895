/*
 * Reaches the user through the C locale, the terminal and the C++ streams. take_user_locale has to
 * run before user_language, because nl_langinfo reports the codeset of the locale in force, which
 * is C until setlocale is called.
 */
#include <langinfo.h>
#include <locale.h>  // NOLINT(modernize-deprecated-headers): LC_MESSAGES is POSIX's, not C's
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "dialogue/catalogue.h"
#include "dialogue/console.h"
#include "dialogue/language.h"

namespace {

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

void take_user_locale() {
  // A key at a pause is a character of the user's encoding; strerror speaks their language.
  static_cast<void>(std::setlocale(LC_CTYPE, ""));
  static_cast<void>(std::setlocale(LC_MESSAGES, ""));
}

Language user_language() {
  return language_for({environment("LC_ALL"), environment("LC_MESSAGES"), environment("LANG"),
                       environment("LANGUAGE")},
                      nl_langinfo(CODESET));
}

std::size_t output_columns() {
  winsize size{};
  // Piped output gives 0, at which broken_to_fit breaks nothing.
  if (isatty(STDOUT_FILENO) != 1 || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
    return 0;
  }
  return size.ws_col;
}

bool write_text(Stream stream, std::string_view text) {
  std::ostream& out = stream == Stream::kOut ? std::cout : std::cerr;
  // Cleared so that an older errno is not taken for the reason; a stream that had already failed
  // writes nothing and leaves 0.
  errno = 0;
  out << text << std::flush;
  return static_cast<bool>(out);
}

// language_for chooses a translation only where the codeset is UTF-8.
bool input_is_utf8() { return true; }

std::string input_as_utf8(const std::string& bytes) { return bytes; }

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstddef>
#include <iostream>
#include <string>
#include <string_view>

#include "dialogue/catalogue.h"
#include "dialogue/console.h"

namespace {

constexpr unsigned char kPastAscii = 0x80;

HANDLE handle_of(Stream stream) {
  return GetStdHandle(stream == Stream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

void take_user_locale() {
  // A key at a pause is a character of the user's encoding.
  static_cast<void>(std::setlocale(LC_CTYPE, ""));
}

Language user_language() {
  // Redirected output keeps its bytes; a console shows the translation.
  const bool russian = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN;
  return russian && is_console(handle_of(Stream::kOut)) ? Language::kRussian
                                                        : Language::kUntranslated;
}

std::size_t output_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(handle_of(Stream::kOut), &info) == 0 || info.dwSize.X < 2) {
    return 0;
  }
  // The console goes to the next line once a line's last column is written: a line that filled
  // it would leave an empty one after it.
  return static_cast<std::size_t>(info.dwSize.X) - 1;
}

bool write_text(Stream stream, std::string_view text) {
  std::ostream& out = stream == Stream::kOut ? std::cout : std::cerr;
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < kPastAscii; });
  HANDLE handle = handle_of(stream);
  errno = 0;
  if (ascii || !is_console(handle)) {
    out << text << std::flush;
    return static_cast<bool>(out);
  }
  // The C runtime would write UTF-8's bytes in the console's code page; WriteConsoleW takes
  // UTF-16.
  out << std::flush;
  const int size = static_cast<int>(text.size());
  const int wide_size = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::wstring::size_type>(std::max(wide_size, 0)), L'\0');
  DWORD written = 0;
  if (wide_size <= 0 ||
      MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), wide_size) != wide_size ||
      WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) == 0 ||
      written != wide.size()) {
    errno = EIO;
    return false;
  }
  return static_cast<bool>(out);
}

bool input_is_utf8() { return !is_console(GetStdHandle(STD_INPUT_HANDLE)); }

std::string input_as_utf8(const std::string& bytes) {
  if (input_is_utf8()) {
    return bytes;
  }
  const int size = static_cast<int>(bytes.size());
  const UINT code_page = GetConsoleCP();
  const int wide_size = MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
  if (wide_size <= 0) {
    return bytes;
  }
  std::wstring wide(static_cast<std::wstring::size_type>(wide_size), L'\0');
  static_cast<void>(MultiByteToWideChar(code_page, 0, bytes.data(), size, wide.data(), wide_size));
  const int utf8_size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  if (utf8_size <= 0) {
    return bytes;
  }
  std::string utf8(static_cast<std::string::size_type>(utf8_size), '\0');
  static_cast<void>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, utf8.data(), utf8_size,
                                        nullptr, nullptr));
  return utf8;
}

#include <conio.h>
#include <windows.h>

#include <array>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>

#include "dialogue/catalogue.h"
#include "dialogue/console.h"
#include "dialogue/pause/pause.h"

namespace {

// _getch gives an arrow or function key as two codes: one of these, then the key's own.
constexpr int kKeyPrefix = 0x00;
constexpr int kExtendedKeyPrefix = 0xe0;

// The program's own wait, with the effect of "PAUSE", after `prompt` unless it is empty.
void wait_here(const std::string& prompt) {
  if (!prompt.empty() && !write_text(Stream::kOut, prompt)) {
    return;
  }
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0) {
    const int key = _getch();
    if (key == kKeyPrefix || key == kExtendedKeyPrefix) {
      _getch();
    }
  } else {
    // Redirected input scripts the whole run, its keys included.
    std::cin.get();
  }
  std::cout << std::endl;
}

}  // namespace

// Nothing of the terminal's to keep on Windows.
class KeyReader {};

Pauses::Pauses(std::string prompt) : prompt_(std::move(prompt)) {}

Pauses::~Pauses() = default;

// A member on every host, though the console keeps nothing here between pauses.
// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
bool Pauses::wait_for_key() {
  // The console's own command prints its prompt and reads the key; for a user who reads the
  // program's translation the program prints its own prompt, and the command reads the key. When
  // no command interpreter can be started at all (Windows's C runtime tries the cmd.exe on the
  // PATH when COMSPEC cannot be run; Wine's does not), system returns -1, and the program waits by
  // itself instead, so that no result flashes past unseen.
  const bool own_prompt = user_language() != Language::kUntranslated;
  if (own_prompt && !write_text(Stream::kOut, prompt_)) {
    return false;
  }
  // NOLINTNEXTLINE(cert-env33-c): the console's own "PAUSE" is the wait this program is made for.
  if (std::system(own_prompt ? "PAUSE >NUL" : "PAUSE") == -1) {
    wait_here(own_prompt ? std::string() : prompt_);
  } else if (own_prompt) {
    std::cout << std::endl;
  }
  return static_cast<bool>(std::cout);
}

void keep_own_console_open(const std::string& prompt) {
  // A console with this program alone on it was made for it, and closes when it ends.
  std::array<DWORD, 2> processes{};
  DWORD mode = 0;
  if (GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size())) == 1 &&
      GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0) {
    Pauses(prompt).wait_for_key();
  }
}

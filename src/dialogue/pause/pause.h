#ifndef POSL_DIALOGUE_PAUSE_PAUSE_H_
#define POSL_DIALOGUE_PAUSE_PAUSE_H_

#include <memory>
#include <string>

// The console's pause: on Windows its "PAUSE" command, or a wait of the program's own when the
// command interpreter cannot be started; elsewhere that same wait: its prompt ("Press any key to
// continue . . ." in the user's language), answered at a terminal by one key press without Enter
// or echo, and otherwise by one character of std::cin.

class KeyReader;  // the host's, defined beside its wait

// The pauses of one run. At a terminal the first puts it in key mode, where keys typed from then
// on are not echoed, until these end: the terminal then gets back the settings that the pauses
// found, and a signal that came during a pause acts.
class Pauses {
 public:
  // Each shows `prompt`; on Windows the console's PAUSE shows one of its own instead, in the
  // console's language, unless the user reads the program's translation.
  explicit Pauses(std::string prompt);
  ~Pauses();
  Pauses(const Pauses&) = delete;
  Pauses& operator=(const Pauses&) = delete;

  // Waits for one key as above and ends the line; returns at once at the end of piped input.
  // False, without waiting, when the prompt or the line end could not be written, or when the
  // terminal cannot be read, as read_error() then says.
  bool wait_for_key();

  // Why no key could be read from the terminal, as errno: 0 while one could.
  [[nodiscard]] int read_error() const { return read_error_; }

 private:
  std::unique_ptr<KeyReader> reader_;  // the terminal's, once a pause has read from one
  std::string prompt_;
  int read_error_ = 0;
};

// On Windows, when the program is alone on a console made for it (started by a drop on posl.exe
// or a double-click), waits for a key as a pause with `prompt` does, so that the window does not
// close before what was printed can be read; does nothing with redirected input, when another
// program (such as the command prompt) shares the console, or on other hosts.
void keep_own_console_open(const std::string& prompt);

#endif  // POSL_DIALOGUE_PAUSE_PAUSE_H_

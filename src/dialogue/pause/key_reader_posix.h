#ifndef POSL_DIALOGUE_PAUSE_KEY_READER_POSIX_H_
#define POSL_DIALOGUE_PAUSE_KEY_READER_POSIX_H_

#include <langinfo.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "dialogue/pause/input_sleep_posix.h"
#include "dialogue/pause/key_split.h"
#include "dialogue/pause/outcome_posix.h"
#include "dialogue/pause/pause.h"
#include "dialogue/pause/signal_guard_posix.h"
#include "dialogue/pause/terminal_posix.h"

// Reads keys at the terminal, one a pause; a key cut by a signal goes on as the same key.
class KeyReader {
 public:
  // Keys are characters of the user's encoding, as the locale names it.
  KeyReader()
      : terminal_(STDIN_FILENO), splitter_(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
    guard_signals(terminal_);
  }

  // Takes one key press, restoring the terminal before any signal acts. kDone for a key;
  // kResumed, before any key, once the program is back in the foreground after a stop at the
  // pause, whose prompt is then to be shown again; else why the pause ended without a key:
  // kEndOfInput, kUnstoppable in the background, or kFailed.
  Outcome take_key_press();

  // Restores the settings found, then lets a signal that came meanwhile act.
  void restore_terminal();

 private:
  void catch_up_with_sigconts();
  void restore_for_good();
  Outcome next_byte(unsigned char& byte);
  Outcome after_sleep(const Sleep& sleep);
  Outcome read_key();

  Terminal terminal_;
  KeySplitter splitter_;
  int byte_ahead_ = -1;         // the first byte of the next key, read with the last one
  bool stopped_ = false;        // stopped at this pause, and not yet back in the foreground
  unsigned sigconts_seen_ = 0;  // the SIGCONTs that the settings have been read again after
  unsigned entries_ = 0;        // key mode's entries when the rest of the key got its time
  unsigned stops_seen_ = 0;     // the stops acted in handlers when the read of the key began
  std::chrono::steady_clock::time_point due_;  // when the rest of the key is due
};

#endif  // POSL_DIALOGUE_PAUSE_KEY_READER_POSIX_H_

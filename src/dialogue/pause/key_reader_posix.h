#ifndef POSL_DIALOGUE_PAUSE_KEY_READER_POSIX_H_
#define POSL_DIALOGUE_PAUSE_KEY_READER_POSIX_H_

#include <langinfo.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "dialogue/pause/input_sleep_posix.h"
#include "dialogue/pause/key_split.h"
#include "dialogue/pause/pause.h"
#include "dialogue/pause/signal_guard_posix.h"
#include "dialogue/pause/terminal_posix.h"

// Why a pause ended.
enum class PauseEnd : unsigned char {
  kKey,          // a key was pressed
  kEndOfInput,   // the terminal hung up or is no terminal any more
  kUnstoppable,  // in the background, with nothing that can stop the program to wait
  kSleepFailed,  // the terminal cannot be waited for
  kNoSettings,   // key mode could not be set: no terminal, or an orphaned job in the background
};

// Reads keys at the terminal, one a pause; a key cut by a signal goes on as the same key.
class KeyReader {
 public:
  // Keys are characters of the user's encoding, as the locale names it.
  KeyReader()
      : terminal_(STDIN_FILENO), splitter_(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
    guard_signals(terminal_);
  }

  // Takes one key press, giving the terminal back before any signal acts.
  PauseEnd take_key_press();

  // Gives back the settings found, then lets a signal that came meanwhile act.
  void give_terminal_back();

 private:
  // What became of reading a key, with the signals held.
  enum class Reading : unsigned char {
    kKey,          // a whole key
    kSignal,       // a held signal waits to act
    kBackground,   // refused: another job has the terminal, and a stop can wait for it
    kUnstoppable,  // another job has the terminal, and no stop can come (an orphaned job)
    kKeyModeLost,  // the terminal is no longer in key mode
    kEnd,          // the terminal's input has ended
    kSleepFailed,  // the terminal cannot be waited for
    kGoesOn,       // nothing yet: the key goes on
  };

  // The next byte of a key, or why there is none.
  struct Byte {
    Reading reading;
    int value;  // -1 when none yet
  };

  void catch_up_with_continues();
  Byte next_byte();
  Reading after_sleep(SleepEnd end);
  Reading read_key();

  Terminal terminal_;
  KeySplitter splitter_;
  int byte_ahead_ = -1;          // the first byte of the next key, read with the last one
  unsigned continues_seen_ = 0;  // the SIGCONTs that the settings have been read again after
  unsigned entries_ = 0;         // key mode's entries when the rest of the key got its time
  std::chrono::steady_clock::time_point due_;  // when the rest of the key is due
};

#endif  // POSL_DIALOGUE_PAUSE_KEY_READER_POSIX_H_

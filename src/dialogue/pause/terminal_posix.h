#ifndef POSL_DIALOGUE_PAUSE_TERMINAL_POSIX_H_
#define POSL_DIALOGUE_PAUSE_TERMINAL_POSIX_H_

#include <termios.h>

#include <array>

#include "dialogue/pause/outcome_posix.h"
#include "dialogue/pause/signal_posix.h"

// The terminal that the pauses read keys from, and its key mode: no line editing and no echo,
// the signal keys still on, and a read that returns at once. The settings found when key mode is
// entered are what is restored. The kernel checks each act as it is done (ForegroundOnly), so
// nothing is read or changed from the background. Methods marked "signal-safe" may run in a
// handler; the others run with the signals blocked.
class Terminal {
 public:
  explicit Terminal(int fd) : fd_(fd) {}

  // Whether `settings` are in key mode: setting it would change nothing.
  [[nodiscard]] static bool is_key_mode(const termios& settings);

  [[nodiscard]] int fd() const { return fd_; }

  // Saves the settings and puts the terminal in key mode, changing nothing when that fails.
  Outcome enter_key_mode();

  // Signal-safe.
  [[nodiscard]] bool in_key_mode() const { return on_ != 0; }

  // False when others changed what key mode sets while the program was stopped.
  [[nodiscard]] bool key_mode_intact() const;

  // After a SIGCONT, in the foreground: key mode again, keeping what others changed but what
  // key mode sets. Nothing in the background or before key mode was first entered. Signal-safe.
  void resume_key_mode();

  // Restores the settings found, when in key mode, which then ends. Signal-safe.
  Outcome restore_settings();

  // Whether the program's group has the terminal, or nothing says otherwise.
  [[nodiscard]] bool owned() const;

  // Ends key mode without touching the terminal, which another job holds now.
  void forget_key_mode() { on_ = 0; }

  // Changes each time key mode is entered afresh. Signal-safe.
  [[nodiscard]] unsigned key_mode_entries() const { return static_cast<unsigned>(entries_); }

  // One byte into `byte`, if the terminal has one now (kDone).
  [[nodiscard]] Outcome read_byte(unsigned char& byte) const;

 private:
  [[nodiscard]] Outcome failure(int error) const;
  [[nodiscard]] const termios& saved() const { return saved_[slot_]; }
  void save(const termios& settings);
  [[nodiscard]] Outcome set(const termios& settings) const;
  [[nodiscard]] Outcome apply_key_mode() const;

  const int fd_;
  // A handler may read the saved settings at any moment: a change goes to the slot not in use,
  // which then takes over.
  std::array<termios, 2> saved_{};
  volatile sig_atomic_t slot_ = 0;
  volatile sig_atomic_t on_ = 0;
  volatile sig_atomic_t entries_ = 0;
};

#endif  // POSL_DIALOGUE_PAUSE_TERMINAL_POSIX_H_

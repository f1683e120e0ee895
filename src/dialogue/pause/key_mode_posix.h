#ifndef POSL_DIALOGUE_PAUSE_KEY_MODE_POSIX_H_
#define POSL_DIALOGUE_PAUSE_KEY_MODE_POSIX_H_

// The terminal that the pauses read keys from, and its key mode: no line editing and no echo,
// the signal keys still on, and a read that returns at once, with a byte or without. Key mode is
// entered at most once at a time; the settings found then are what is given back. Nothing here
// reads or changes the terminal from the background: each act is checked by the kernel as it is
// done. The functions marked so may be called from a signal handler; the others only with the
// handlers that call those held back.

// What became of an act on the terminal.
enum class Act : unsigned char {
  kDone,
  kInBackground,  // refused: another job has the terminal now; nothing changed
  kFailed,        // it is no terminal any more
};

// True when the program may read or change `fd`'s terminal: it is in the terminal's foreground
// process group, or the terminal is not its controlling one, where job control does not apply.
// Safe in a signal handler.
bool owns_terminal(int fd);

// Saves the settings of `fd` and puts it in key mode, unless that fails, changing nothing. Call
// it not in key mode.
Act enter_key_mode(int fd);

// True while the terminal is in key mode.
bool in_key_mode();

// False when the terminal in key mode has other settings of echo, line editing, VMIN or VTIME
// than key mode's: others set them while the program was stopped, and no SIGCONT said so.
bool key_mode_intact();

// After the program was stopped and continued: the foreground takes key mode again, keeping
// every setting that others made meanwhile but those that key mode sets; settings given back
// before the stop are read afresh. Does nothing from the background, or before key mode was ever
// entered. Safe in a signal handler.
void resume_key_mode();

// Gives the terminal the settings that key mode was entered from, when it is in key mode; key
// mode is then off. Not done in the background. Safe in a signal handler.
Act restore_settings();

// Ends key mode without touching the terminal, which another job holds now.
void forget_key_mode();

// How often key mode has been entered afresh: it changes once the terminal has been given back
// and key mode is entered again. Safe in a signal handler.
unsigned key_mode_entries();

// False once the terminal `fd` has hung up or is no terminal.
bool terminal_alive(int fd);

#endif  // POSL_DIALOGUE_PAUSE_KEY_MODE_POSIX_H_

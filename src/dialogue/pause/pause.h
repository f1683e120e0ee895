#ifndef POSL_DIALOGUE_PAUSE_PAUSE_H_
#define POSL_DIALOGUE_PAUSE_PAUSE_H_

// The console's pause: on Windows its "PAUSE" command, or a wait of the program's own when the
// command interpreter cannot be started; elsewhere that same wait: the prompt
// "Press any key to continue . . .", answered at a terminal by one key press without Enter or
// echo, and otherwise by one character of std::cin.

// Waits for one key as above and ends the line; returns at once at the end of piped input, and
// without waiting, std::cout failed, when the prompt could not be written. At a terminal the
// keys typed from then on are not echoed, until give_terminal_back().
void wait_for_key();

// Gives the terminal back the settings that the waits found, and lets a signal that came during
// a wait act; does nothing when no wait has changed them (always so on Windows).
void give_terminal_back();

// On Windows, when the program is alone on a console made for it (started by a drop on posl.exe
// or a double-click), waits for a key as a pause does, so that the window does not close before
// what was printed can be read; does nothing with redirected input, when another program (such as
// the command prompt) shares the console, or on other hosts.
void hold_lone_console();

#endif  // POSL_DIALOGUE_PAUSE_PAUSE_H_

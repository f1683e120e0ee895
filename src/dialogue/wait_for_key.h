#ifndef POSL_DIALOGUE_WAIT_FOR_KEY_H_
#define POSL_DIALOGUE_WAIT_FOR_KEY_H_

// The console's pause: on Windows its "PAUSE" command, or a wait of the program's own when the
// command interpreter cannot be started; elsewhere that same wait: the prompt
// "Press any key to continue . . .", answered at a terminal by one key press without Enter or
// echo, the terminal's settings kept, and otherwise by one character of std::cin.

// Waits for one key as above and ends the line; returns at once at the end of piped input, and
// without waiting, std::cout failed, when the prompt could not be written.
void wait_for_key();

#endif  // POSL_DIALOGUE_WAIT_FOR_KEY_H_

#ifndef POSL_DIALOGUE_WAIT_FOR_KEY_H_
#define POSL_DIALOGUE_WAIT_FOR_KEY_H_

// Waits for a key the way the console's "PAUSE" does. On Windows it runs "PAUSE" itself. Elsewhere
// it prints "Press any key to continue . . ." and, at a terminal, takes one key press unechoed
// and without Enter, leaving the terminal as it found it; otherwise it takes one character from
// std::cin, returning at once at end of input. Then it ends the line.
void wait_for_key();

#endif  // POSL_DIALOGUE_WAIT_FOR_KEY_H_

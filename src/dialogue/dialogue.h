#ifndef POSL_DIALOGUE_DIALOGUE_H_
#define POSL_DIALOGUE_DIALOGUE_H_

#include "dialogue/catalogue.h"
#include "dialogue/options.h"

// Holds the whole conversation in `language`, asking what the options have not answered: the
// exit status, 0, or 1 when standard output could not be written or the terminal cannot be
// read, in which case it stops before it would wait for the user. The terminal gets its settings
// back as it ends.
int hold_dialogue(const Options& options, Language language);

// A run whose output was lost must not end as if it had been seen: says so on standard error, with
// the reason that `error`, an errno, gives, if any; the exit status, 1.
int output_lost(Language language, int error);

#endif  // POSL_DIALOGUE_DIALOGUE_H_

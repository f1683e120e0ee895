#ifndef POSL_DIALOGUE_PAUSE_REST_OF_KEY_POSIX_H_
#define POSL_DIALOGUE_PAUSE_REST_OF_KEY_POSIX_H_

#include <ctime>

// How long the rest of a key may take: a terminal sends the bytes of one key together, and a
// slow link may part them, for a tenth of a second at most. On the monotonic clock.

// When the rest of a key is due, its next byte at the latest, from now.
timespec rest_of_key_due();

// The time from now to `deadline`, none when it has passed.
timespec left_until(const timespec& deadline);

#endif  // POSL_DIALOGUE_PAUSE_REST_OF_KEY_POSIX_H_

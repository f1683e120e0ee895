#include <cstdlib>

#include "dialogue/wait_for_key.h"

void wait_for_key() {
  // The console's own command prints its prompt and reads the key; what it returns tells nothing
  // the dialogue could act on.
  // NOLINTNEXTLINE(cert-env33-c): the console's own "PAUSE" is the wait this program is made for.
  static_cast<void>(std::system("PAUSE"));
}

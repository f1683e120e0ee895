#ifndef POSL_DIALOGUE_LANGUAGE_H_
#define POSL_DIALOGUE_LANGUAGE_H_

#include <string_view>

#include "dialogue/catalogue.h"

// The environment's names of the user's locale, each "" when unset.
struct LocaleNames {
  std::string_view all;       // LC_ALL
  std::string_view messages;  // LC_MESSAGES
  std::string_view lang;      // LANG
  std::string_view language;  // LANGUAGE, GNU gettext's list of languages by preference
};

// The language that the program writes for a user whose locale has these names and whose
// characters are of `codeset` (nl_langinfo(CODESET)), as GNU gettext chooses it: the messages'
// locale (LC_ALL, else LC_MESSAGES, else LANG), unless it is C or POSIX, in which LANGUAGE counts
// for nothing; otherwise LANGUAGE's first language that has a catalogue, or none at a C or POSIX
// in it. Russian only where the characters are UTF-8, which can show Cyrillic.
Language language_for(const LocaleNames& names, std::string_view codeset);

#endif  // POSL_DIALOGUE_LANGUAGE_H_

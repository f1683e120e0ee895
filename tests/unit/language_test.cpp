/*
 * Checks how the names of the locale and its codeset together choose between Russian and
 * untranslated texts. Each row passes the names and the codeset straight to language_for, so the
 * test neither reads nor changes the environment or locale of the process.
 */
#include "dialogue/language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Language, ChoosesAsGnuGettextDoesAndRussianOnlyInUtf8) {
  struct Case {
    const char* name;
    // In order: LC_ALL, LC_MESSAGES, LANG and LANGUAGE, with an empty string for one that is not
    // set.
    LocaleNames names;
    // Kept apart from the names because the two can disagree: ru_RU.KOI8-R with UTF-8 stays
    // untranslated, and so does ru_RU.UTF-8 with ANSI_X3.4-1968.
    const char* codeset;
    Language want;
  };
  constexpr Language kRu = Language::kRussian;
  constexpr Language kNone = Language::kUntranslated;
  // The first name set among the first three decides the locale. LANGUAGE then overrides its
  // language, but not when that locale is C or C.UTF-8. In its list, "de:ru" passes over de and
  // reaches ru, "C:ru" stops at C, and "de:en" leaves the texts untranslated even under
  // ru_RU.UTF-8.
  const std::vector<Case> cases = {
      {"nothing set", {"", "", "", ""}, "ANSI_X3.4-1968", kNone},
      {"LANG", {"", "", "ru_RU.UTF-8", ""}, "UTF-8", kRu},
      {"LC_ALL", {"ru_RU.UTF-8", "", "", ""}, "UTF-8", kRu},
      {"utf8 spelt small", {"ru_RU.utf8", "", "", ""}, "UTF-8", kRu},
      {"no territory", {"ru.UTF-8", "", "", ""}, "UTF-8", kRu},
      {"a modifier", {"ru_UA.UTF-8@euro", "", "", ""}, "UTF-8", kRu},
      {"LC_ALL over LC_MESSAGES", {"en_US.UTF-8", "ru_RU.UTF-8", "", ""}, "UTF-8", kNone},
      {"LC_MESSAGES over LANG", {"", "ru_RU.UTF-8", "en_US.UTF-8", ""}, "UTF-8", kRu},
      {"LC_MESSAGES not Russian", {"", "en_US.UTF-8", "ru_RU.UTF-8", ""}, "UTF-8", kNone},
      {"English", {"en_US.UTF-8", "", "", ""}, "UTF-8", kNone},
      {"C", {"C", "", "", ""}, "ANSI_X3.4-1968", kNone},
      {"C.UTF-8", {"C.UTF-8", "", "", ""}, "UTF-8", kNone},
      {"POSIX", {"POSIX", "", "", ""}, "ANSI_X3.4-1968", kNone},
      {"KOI8-R", {"ru_RU.KOI8-R", "", "", ""}, "KOI8-R", kNone},
      {"a name of KOI8-R whose library says UTF-8", {"ru_RU.KOI8-R", "", "", ""}, "UTF-8", kNone},
      {"no codeset named, ISO-8859-5", {"ru_RU", "", "", ""}, "ISO-8859-5", kNone},
      {"no codeset named, UTF-8", {"ru_RU", "", "", ""}, "UTF-8", kRu},
      {"the locale not there", {"ru_RU.UTF-8", "", "", ""}, "ANSI_X3.4-1968", kNone},
      {"LANGUAGE ru", {"en_US.UTF-8", "", "", "ru"}, "UTF-8", kRu},
      {"LANGUAGE ru_RU", {"", "", "en_US.UTF-8", "ru_RU"}, "UTF-8", kRu},
      {"LANGUAGE's first without a catalogue", {"en_US.UTF-8", "", "", "de:ru"}, "UTF-8", kRu},
      {"LANGUAGE with none", {"ru_RU.UTF-8", "", "", "de:en"}, "UTF-8", kNone},
      {"LANGUAGE's C ends it", {"ru_RU.UTF-8", "", "", "C:ru"}, "UTF-8", kNone},
      {"LANGUAGE's empty entries", {"en_US.UTF-8", "", "", "::ru"}, "UTF-8", kRu},
      {"LANGUAGE in the C locale", {"C", "", "", "ru"}, "UTF-8", kNone},
      {"LANGUAGE in C.UTF-8", {"C.UTF-8", "", "", "ru"}, "UTF-8", kNone},
      {"LANGUAGE ru where the codeset is not UTF-8", {"en_US", "", "", "ru"}, "ISO-8859-1", kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(language_for(c.names, c.codeset), c.want);
  }
}

}  // namespace

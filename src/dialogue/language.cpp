#include "dialogue/language.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "dialogue/catalogue.h"

namespace {

// A locale name is LANGUAGE[_TERRITORY][.CODESET][@MODIFIER].
std::string_view language_of(std::string_view name) {
  return name.substr(0, name.find_first_of("_.@"));
}

bool is_c_locale(std::string_view name) {
  return name.empty() || name == "POSIX" || language_of(name) == "C";
}

// UTF-8 however spelt: "UTF-8", "utf8".
bool is_utf8(std::string_view codeset) {
  std::string letters;
  for (const char c : codeset) {
    if (c != '-') {
      letters += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return letters == "utf8";
}

// The codeset that a name asks for, "" when it names none.
std::string_view codeset_of(std::string_view name) {
  const std::string_view::size_type dot = name.find('.');
  if (dot == std::string_view::npos) {
    return {};
  }
  const std::string_view rest = name.substr(dot + 1);
  return rest.substr(0, rest.find('@'));
}

// The language that a name chooses, untranslated when the program has no catalogue for it.
Language catalogued(std::string_view name) {
  return language_of(name) == "ru" ? Language::kRussian : Language::kUntranslated;
}

// LANGUAGE's choice: its first entry with a catalogue; a C or POSIX entry ends the search.
Language first_catalogued(std::string_view list) {
  while (!list.empty()) {
    const std::string_view entry = list.substr(0, list.find(':'));
    if (entry == "C" || entry == "POSIX") {
      return Language::kUntranslated;
    }
    if (catalogued(entry) != Language::kUntranslated) {
      return catalogued(entry);
    }
    list.remove_prefix(std::min(list.size(), entry.size() + 1));
  }
  return Language::kUntranslated;
}

}  // namespace

Language language_for(const LocaleNames& names, std::string_view codeset) {
  const std::string_view messages = !names.all.empty()        ? names.all
                                    : !names.messages.empty() ? names.messages
                                                              : names.lang;
  if (is_c_locale(messages) || !is_utf8(codeset)) {
    return Language::kUntranslated;
  }
  const std::string_view asked = codeset_of(messages);
  if (!asked.empty() && !is_utf8(asked)) {
    return Language::kUntranslated;
  }
  return names.language.empty() ? catalogued(messages) : first_catalogued(names.language);
}

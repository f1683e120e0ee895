/*
 * Finds a text's translation by its untranslated wording and fills in its placeholders. A miss
 * hands back the caller's own pointer.
 */
#include "dialogue/catalogue.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

const char* translated(Language language, const char* text) {
  if (language != Language::kRussian) {
    return text;
  }
  const catalogue::Table& table = catalogue::kRu;
  const catalogue::Entry* end = table.entries + table.size;
  // The search compares in strcmp order, so a table sorted otherwise could miss an entry and leave
  // its text untranslated.
  const catalogue::Entry* found = std::lower_bound(
      table.entries, end, text, [](const catalogue::Entry& entry, const char* key) {
        return std::strcmp(entry.text, key) < 0;
      });
  return found != end && std::strcmp(found->text, text) == 0 ? found->translation : text;
}

std::string filled(std::string_view text, std::initializer_list<std::string_view> values) {
  constexpr std::string_view kPlace = "%s";
  std::string out;
  const auto* value = values.begin();
  for (;;) {
    const std::string_view::size_type at = text.find(kPlace);
    // Only the rest of the template is searched, so a "%s" inside a value stays as it is.
    if (at == std::string_view::npos || value == values.end()) {
      out += text;
      return out;
    }
    out += text.substr(0, at);
    out += *value++;
    text.remove_prefix(at + kPlace.size());
  }
}

#ifndef POSL_DIALOGUE_CATALOGUE_H_
#define POSL_DIALOGUE_CATALOGUE_H_

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// The languages that the program writes: its texts as they are written in texts.h, or their
// Russian translation, in UTF-8.
enum class Language : unsigned char { kUntranslated, kRussian };

namespace catalogue {

struct Entry {
  const char* text = nullptr;
  const char* translation = nullptr;
};

// A language's translations, sorted by the text's bytes.
struct Table {
  const Entry* entries = nullptr;
  std::size_t size = 0;
};

// From po/ru.po, made into the program at build time by tools/po_table.py.
extern const Table kRu;

}  // namespace catalogue

// `text` in `language`: its translation, or `text` itself where the catalogue has none.
const char* translated(Language language, const char* text);

// `text` with each "%s" in turn replaced by the next of `values`; "%s" past the last value stays.
std::string filled(std::string_view text, std::initializer_list<std::string_view> values);

#endif  // POSL_DIALOGUE_CATALOGUE_H_

#include "dialogue/dialogue.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>
#include <string_view>

#include "dialogue/answers.h"
#include "dialogue/catalogue.h"
#include "dialogue/console.h"
#include "dialogue/exercise.h"
#include "dialogue/line_break.h"
#include "dialogue/options.h"
#include "dialogue/pause/pause.h"
#include "dialogue/texts.h"
#include "dialogue/utf8.h"
#include "sequence/inv_posl.h"

namespace {

// The dialogue's output: lines on standard output, broken to fit a terminal, and what the user
// is told on standard error, each in the user's language.
class Output {
 public:
  Output(Language language, std::size_t columns) : language_(language), columns_(columns) {}

  const char* translation(const char* untranslated) const {
    return translated(language_, untranslated);
  }

  // Writes `text` as a line of its own, flushed; false when standard output could not take it.
  bool line(std::string_view text) {
    return noted(write_text(Stream::kOut, broken_to_fit(text, columns_) + "\n"));
  }

  // Passes on whether a write succeeded, noting the errno of one that did not.
  bool noted(bool written) {
    if (!written) {
      error_ = errno;
    }
    return written;
  }

  // Waits at a pause; false when its prompt or line end could not be written, or no key can be
  // read from the terminal, noting which and why.
  bool paused(Pauses& pauses) {
    if (pauses.wait_for_key()) {
      return true;
    }
    unread_ = pauses.read_error() != 0;
    error_ = unread_ ? pauses.read_error() : errno;
    return false;
  }

  // Tells the user `untranslated`, filled with `value`, on a line of standard error.
  void tell(const char* untranslated, std::string_view value = {}) const {
    static_cast<void>(write_text(Stream::kErr, filled(translation(untranslated), {value}) + "\n"));
  }

  // Says what ended the run early, with the reason: lost output, or a terminal that cannot be
  // read, which no run waits for in vain; the exit status, 1.
  [[nodiscard]] int failed() const {
    if (!unread_) {
      return output_lost(language_, error_);
    }
    tell(texts::kKeyNotRead, std::strerror(error_));
    return 1;
  }

 private:
  Language language_;
  std::size_t columns_;
  int error_ = 0;        // errno of the write or the read that failed
  bool unread_ = false;  // the read of a key failed, not a write
};

// The answers on standard input.
class Input {
 public:
  Input(const Output& output, Language language) : output_(output), language_(language) {}

  // Reads the first answer: a 16-bit number, or what cannot be one, whose line is then skipped
  // so that the next answer comes from what follows.
  StartRead start() {
    errno = 0;
    if (!(std::cin >> std::ws) || std::cin.eof()) {
      tell_failure();
      std::cin.clear();
      return {StartRead::Kind::kEnded, 0};
    }
    std::int16_t number = 0;
    if (std::cin >> number) {
      return {StartRead::Kind::kNumber, number};
    }
    std::cin.clear();
    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    return {StartRead::Kind::kNotNumber, 0};
  }

  // Reads the first character of the second answer, after white space, as UTF-8: for a reader of
  // a translation all its bytes, so that a Cyrillic letter is one; "" at the end of input.
  std::string character() {
    const bool for_translation = language_ != Language::kUntranslated;
    const bool whole = for_translation && input_is_utf8();
    errno = 0;
    char first = 0;
    if (!(std::cin >> first)) {
      tell_failure();
      return "";
    }
    std::string read(1, first);
    const std::size_t size = character_size(static_cast<unsigned char>(first), whole);
    while (read.size() < size && std::cin.peek() != EOF &&
           utf8::follows(static_cast<unsigned>(std::cin.peek()))) {
      read += static_cast<char>(std::cin.get());
    }
    return for_translation ? input_as_utf8(read) : read;
  }

 private:
  // Tells why reading failed, once: what input has left is then its end.
  void tell_failure() {
    if (std::ferror(stdin) != 0 && !told_) {
      told_ = true;
      output_.tell(texts::kNotRead, std::strerror(errno != 0 ? errno : EIO));
    }
  }

  const Output& output_;
  Language language_;
  bool told_ = false;
};

// The sequence's start, asked for unless the options gave it; false when output failed.
bool take_start(const Options& options, Output& output, Input& input, std::string& start) {
  if (options.start) {
    start = *options.start;
    return true;
  }
  if (!output.line(output.translation(texts::kStartQuestion))) {
    return false;
  }
  const StartAnswer answer = start_answer(input.start());
  start = answer.start;
  if (answer.told != Told::kNothing) {
    output.tell(answer.told == Told::kEnded ? texts::kStartEnded : texts::kStartNotNamed, start);
  }
  return true;
}

// Whether the stages are shown, asked for unless the options said; false when output failed.
bool take_stages(const Options& options, Output& output, Input& input, Language language,
                 bool& stages) {
  if (options.stages) {
    stages = *options.stages;
    return true;
  }
  if (!output.line(output.translation(texts::kStagesQuestion))) {
    return false;
  }
  const StagesAnswer answer = stages_answer(input.character(), language);
  stages = answer.stages;
  if (answer.told != Told::kNothing) {
    output.tell(answer.told == Told::kEnded ? texts::kStagesEnded : texts::kStagesNotNamed);
  }
  return true;
}

// The conversation itself; false when output failed.
bool converse(const Options& options, Language language, Output& output, Input& input) {
  Pauses pauses(output.translation(texts::kPrompt));
  const auto pause = [&]() { return !options.pause || output.paused(pauses); };
  std::string posl;
  bool show_stages = false;
  if (!output.line(filled(output.translation(texts::kExercise), {std::to_string(kLength)})) ||
      !take_start(options, output, input, posl) ||
      !take_stages(options, output, input, language, show_stages)) {
    return false;
  }
  while (posl.size() < kLength) {
    if (show_stages) {
      if (!output.line(output.translation(texts::kStageLength) + std::to_string(posl.size())) ||
          !output.line(posl) || !pause()) {
        return false;
      }
    }
    posl += inv_posl(posl);
  }
  return output.line(output.translation(texts::kResultHeading)) && output.line(posl) && pause();
}

}  // namespace

int output_lost(Language language, int error) {
  const char* text =
      translated(language, error != 0 ? texts::kNotWrittenBecause : texts::kNotWritten);
  static_cast<void>(write_text(Stream::kErr, filled(text, {std::strerror(error)}) + "\n"));
  return 1;
}

int hold_dialogue(const Options& options, Language language) {
  Output output(language, output_columns());
  Input input(output, language);
  // What is said of lost output comes once the pauses have given the terminal back.
  return converse(options, language, output, input) ? 0 : output.failed();
}

#include <cerrno>
#include <string>
#include <vector>

#include "dialogue/catalogue.h"
#include "dialogue/console.h"
#include "dialogue/dialogue.h"
#include "dialogue/exercise.h"
#include "dialogue/options.h"
#include "dialogue/pause/pause.h"
#include "dialogue/texts.h"

namespace {

// The usage, in `language`: each question as the dialogue asks it, and what it takes.
std::string usage(Language language) {
  const auto text = [language](const char* untranslated) {
    return std::string(translated(language, untranslated));
  };
  return filled(text(texts::kUsageHead), {std::to_string(kLength)}) + "  " +
         text(texts::kStartQuestion) + "\n" +
         text(texts::kStartTakes) + "  " + text(texts::kStagesQuestion) + "\n" +
         text(texts::kStagesTakes) + text(texts::kUsageTail);
}

// What the command line refuses, said on standard error: status 2.
int refuse(const Options& options, Language language) {
  std::string candidates;
  for (const std::string& candidate : options.candidates) {
    candidates += (candidates.empty() ? "" : " ") + candidate;
  }
  const char* message = options.action == Options::Action::kAmbiguous    ? texts::kAmbiguous
                        : options.action == Options::Action::kNeedsValue ? texts::kNeedsValue
                                                                         : texts::kRefused;
  static_cast<void>(write_text(
      Stream::kErr, filled(translated(language, message), {options.argument, candidates}) + "\n"));
  // A window opened just for this run would close before the refusal could be read.
  keep_own_console_open(translated(language, texts::kPrompt));
  return 2;
}

// Answers --help or --version: the exit status.
int answer(const Options& options, Language language) {
  const std::string text = options.action == Options::Action::kHelp
                               ? usage(language)
                               : std::string("posl " POSL_VERSION "\n");
  return write_text(Stream::kOut, text) ? 0 : output_lost(language, errno);
}

}  // namespace

int main(int argc, char* argv[]) {
  take_user_locale();
  const Language language = user_language();
  const Options options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  switch (options.action) {
    case Options::Action::kRun:
      return hold_dialogue(options, language);
    case Options::Action::kHelp:
    case Options::Action::kVersion:
      return answer(options, language);
    case Options::Action::kRefuse:
    case Options::Action::kAmbiguous:
    case Options::Action::kNeedsValue:
      break;
  }
  return refuse(options, language);
}

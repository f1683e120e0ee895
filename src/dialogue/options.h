#ifndef POSL_DIALOGUE_OPTIONS_H_
#define POSL_DIALOGUE_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

// What the command line asks for, read as GNU programs read theirs: -h is --help; a long option
// may be shortened to any prefix that no other shares, and its value follows "=" or is the next
// argument; "--" ends the options. --help and --version stand alone; the program takes no other
// arguments.
struct Options {
  enum class Action : unsigned char {
    kRun,         // the dialogue, with the answers given below
    kHelp,        // the usage
    kVersion,     // the version
    kRefuse,      // `argument` cannot stand: unknown, misplaced, or a value that is not taken
    kAmbiguous,   // `argument` is the prefix of each of `candidates`
    kNeedsValue,  // `argument` is an option whose value is missing
  };
  Action action = Action::kRun;
  std::string argument;                 // as given, for a refusal
  std::vector<std::string> candidates;  // the long options, "--" and all, that it may be
  std::optional<std::string> start;     // --start=DIGIT: the first answer, one digit
  std::optional<bool> stages;           // --stages, --no-stages: the second answer
  bool pause = true;                    // false with --no-pause
};

Options parse_options(const std::vector<std::string>& args);

#endif  // POSL_DIALOGUE_OPTIONS_H_

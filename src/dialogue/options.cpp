/*
 * Parses the command line in one pass, from left to right, into an Options that says what to run
 * or why the arguments are refused. Each argument is looked up among the long options by name or
 * unique prefix, then applied by a step that may also consume the next argument. The first refusal
 * ends the pass and is returned as a fresh Options, so nothing taken before it remains.
 */
#include "dialogue/options.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Long : unsigned char { kHelp, kVersion, kStart, kStages, kNoStages, kNoPause };

struct LongOption {
  std::string_view name;
  Long option = Long::kHelp;
  bool takes_value = false;
};

constexpr std::array<LongOption, 6> kLongOptions = {{
    {"help", Long::kHelp, false},
    {"version", Long::kVersion, false},
    {"start", Long::kStart, true},
    {"stages", Long::kStages, false},
    {"no-stages", Long::kNoStages, false},
    {"no-pause", Long::kNoPause, false},
}};

// The long options that `name` names: itself exactly, or else each that it is a prefix of.
std::vector<const LongOption*> named(std::string_view name) {
  std::vector<const LongOption*> found;
  for (const LongOption& option : kLongOptions) {
    // An exact name wins at once, even over prefix matches already found, so an option whose name
    // begins another's can still be given.
    if (option.name == name) {
      return {&option};
    }
    // "--=x" has an empty name, which is a prefix of every option; without this test it would be
    // ambiguous instead of refused.
    if (!name.empty() && option.name.substr(0, name.size()) == name) {
      found.push_back(&option);
    }
  }
  return found;
}

Options refusal(Options::Action action, const std::string& argument) {
  Options refused;
  refused.action = action;
  refused.argument = argument;
  return refused;
}

bool is_digit(const std::string& value) {
  return value.size() == 1 && value[0] >= '0' && value[0] <= '9';
}

// Whether `arg` is an option to look up: a long one, or -h.
bool is_option(const std::string& arg) {
  // A lone "-" or another short option such as "-x" is not looked up, and the caller refuses it
  // like an operand.
  return arg.size() >= 2 && arg[0] == '-' && (arg[1] == '-' || arg == "-h");
}

// Takes `option`, given as args[at] with its value after `equals` (npos when none), into
// `options`, moving `at` past a value that the next argument gives; a refusal when it cannot.
std::optional<Options> take(const LongOption& option, const std::vector<std::string>& args,
                            std::vector<std::string>::size_type& at, std::string::size_type equals,
                            bool taken, Options& options) {
  const std::string& arg = args[at];
  if (equals != std::string::npos && !option.takes_value) {
    return refusal(Options::Action::kRefuse, arg);
  }
  switch (option.option) {
    case Long::kHelp:
    case Long::kVersion:
      // --help and --version must come first: "--start 1 --help" is refused here, "--help --start
      // 1" by the caller's check.
      if (taken) {
        return refusal(Options::Action::kRefuse, arg);
      }
      options.action =
          option.option == Long::kHelp ? Options::Action::kHelp : Options::Action::kVersion;
      break;
    case Long::kStart: {
      const bool apart = equals == std::string::npos;
      if (apart && at + 1 == args.size()) {
        return refusal(Options::Action::kNeedsValue, arg);
      }
      // Advancing `at` also moves the caller's loop, so the value is not parsed as an option;
      // `arg` still refers to the option itself.
      const std::string value = apart ? args[++at] : arg.substr(equals + 1);
      if (!is_digit(value)) {
        // Names the argument at fault: "12" for "--start 12", but the whole of "--start=12".
        return refusal(Options::Action::kRefuse, apart ? value : arg);
      }
      options.start = value;
      break;
    }
    case Long::kStages:
    case Long::kNoStages:
      // The last one given wins; with neither, the value stays unset and the dialogue asks.
      options.stages = option.option == Long::kStages;
      break;
    case Long::kNoPause:
      options.pause = false;
      break;
  }
  return std::nullopt;
}

}  // namespace

Options parse_options(const std::vector<std::string>& args) {
  Options options;
  bool options_ended = false;
  bool taken = false;  // an option before this argument
  for (std::vector<std::string>::size_type at = 0; at < args.size(); ++at) {
    const std::string& arg = args[at];
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    // What follows --help or --version, like an operand, cannot stand.
    const bool alone_so_far = options.action == Options::Action::kRun;
    // After "--" even an argument that looks like an option is refused, so "--" can only come
    // last.
    if (options_ended || !alone_so_far || !is_option(arg)) {
      return refusal(Options::Action::kRefuse, arg);
    }
    const std::string::size_type equals = arg.find('=');
    // Without "=", npos - 2 is still far longer than the argument, and substr stops at its end.
    // "--start=1" has its "=" at 7, so 5 characters are taken: "start".
    const std::vector<const LongOption*> found =
        arg == "-h" ? named("help") : named(std::string_view(arg).substr(2, equals - 2));
    // "--sta" fits both start and stages and is refused with both as candidates, while "--star"
    // fits start alone.
    if (found.size() != 1) {
      Options refused =
          refusal(found.empty() ? Options::Action::kRefuse : Options::Action::kAmbiguous, arg);
      for (const LongOption* option : found) {
        refused.candidates.push_back("--" + std::string(option->name));
      }
      return refused;
    }
    if (std::optional<Options> refused = take(*found.front(), args, at, equals, taken, options)) {
      return *refused;
    }
    taken = true;
  }
  return options;
}

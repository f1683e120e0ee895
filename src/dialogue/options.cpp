#include "dialogue/options.h"

#include <array>
#include <string_view>

namespace {

enum class Long : unsigned char { kHelp, kVersion, kStart, kStages, kNoStages, kNoPause };

struct LongOption {
  std::string_view name;
  Long option;
  bool takes_value;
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
    if (option.name == name) {
      return {&option};
    }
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
    const bool alone_so_far = options.action == Options::Action::kRun;
    if (options_ended || !alone_so_far || arg.size() < 2 || arg[0] != '-' ||
        (arg[1] != '-' && arg != "-h")) {
      return refusal(Options::Action::kRefuse, arg);
    }
    const std::string::size_type equals = arg.find('=');
    const std::vector<const LongOption*> found =
        arg == "-h" ? named("help") : named(std::string_view(arg).substr(2, equals - 2));
    if (found.empty()) {
      return refusal(Options::Action::kRefuse, arg);
    }
    if (found.size() > 1) {
      Options ambiguous = refusal(Options::Action::kAmbiguous, arg);
      for (const LongOption* option : found) {
        ambiguous.candidates.push_back("--" + std::string(option->name));
      }
      return ambiguous;
    }
    const LongOption& option = *found.front();
    if (equals != std::string::npos && !option.takes_value) {
      return refusal(Options::Action::kRefuse, arg);
    }
    switch (option.option) {
      case Long::kHelp:
      case Long::kVersion:
        if (taken) {
          return refusal(Options::Action::kRefuse, arg);
        }
        options.action =
            option.option == Long::kHelp ? Options::Action::kHelp : Options::Action::kVersion;
        break;
      case Long::kStart: {
        if (equals == std::string::npos && at + 1 == args.size()) {
          return refusal(Options::Action::kNeedsValue, arg);
        }
        const std::string value = equals == std::string::npos ? args[++at] : arg.substr(equals + 1);
        if (!is_digit(value)) {
          return refusal(Options::Action::kRefuse, equals == std::string::npos ? value : arg);
        }
        options.start = value;
        break;
      }
      case Long::kStages:
      case Long::kNoStages:
        options.stages = option.option == Long::kStages;
        break;
      case Long::kNoPause:
        options.pause = false;
        break;
    }
    taken = true;
  }
  return options;
}

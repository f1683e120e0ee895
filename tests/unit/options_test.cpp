/*
 * Checks how parse_options turns a list of arguments into an Options value, without running the
 * program. One table holds command lines that are accepted, the other those that are refused, lack
 * a value or fit several options. Both use the same row type, but each loop compares the fields
 * that matter to its outcome: the settings for the first, the argument and candidates for the
 * second.
 */
#include "dialogue/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Action = Options::Action;

// Rows fill this by position, so a change in the order of the fields must be carried into both
// tables.
struct Case {
  const char* name;
  std::vector<std::string> args;
  Action action;
  // The whole argument as typed, with its value and any abbreviation: "--sta=1", not "--sta". When
  // the value is an argument of its own, that value is named instead: {"--start", "x"} gives "x".
  std::string argument;  // what a refusal names
  // The full names that an ambiguous prefix fits. Vectors compare in order, so "--no" must give
  // "--no-stages" before "--no-pause".
  std::vector<std::string> candidates;
  std::optional<std::string> start;
  // Three states: no value means that neither option was given, which differs from an explicit
  // --no-stages.
  std::optional<bool> stages;
  bool pause;
};

// A prefix is enough when one option fits it: "--stag" can only be --stages. A repeated option
// takes its last value, and a closing "--" changes nothing.
TEST(Options, TakesTheCommandLineAsGnuProgramsDo) {
  const std::vector<Case> cases = {
      {"nothing", {}, Action::kRun, "", {}, std::nullopt, std::nullopt, true},
      {"-- alone", {"--"}, Action::kRun, "", {}, std::nullopt, std::nullopt, true},
      {"--help", {"--help"}, Action::kHelp, "", {}, std::nullopt, std::nullopt, true},
      {"-h", {"-h"}, Action::kHelp, "", {}, std::nullopt, std::nullopt, true},
      {"--h: a prefix", {"--h"}, Action::kHelp, "", {}, std::nullopt, std::nullopt, true},
      {"--help then --", {"--help", "--"}, Action::kHelp, "", {}, std::nullopt, std::nullopt, true},
      {"--ver", {"--ver"}, Action::kVersion, "", {}, std::nullopt, std::nullopt, true},
      {"--start=0", {"--start=0"}, Action::kRun, "", {}, "0", std::nullopt, true},
      {"--start 9", {"--start", "9"}, Action::kRun, "", {}, "9", std::nullopt, true},
      {"--star=1", {"--star=1"}, Action::kRun, "", {}, "1", std::nullopt, true},
      {"--stag", {"--stag"}, Action::kRun, "", {}, std::nullopt, true, true},
      {"--no-s", {"--no-s"}, Action::kRun, "", {}, std::nullopt, false, true},
      {"the last of two",
       {"--stages", "--no-stages"},
       Action::kRun,
       "",
       {},
       std::nullopt,
       false,
       true},
      {"the last start", {"--start=1", "--start=0"}, Action::kRun, "", {}, "0", std::nullopt, true},
      {"--no-p", {"--no-p"}, Action::kRun, "", {}, std::nullopt, std::nullopt, false},
      {"all three, then --",
       {"--start=1", "--stages", "--no-pause", "--"},
       Action::kRun,
       "",
       {},
       "1",
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Options got = parse_options(c.args);
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong field and row.
    EXPECT_EQ(got.action, c.action);
    EXPECT_EQ(got.start, c.start);
    EXPECT_EQ(got.stages, c.stages);
    EXPECT_EQ(got.pause, c.pause);
  }
}

// --help and --version stand alone but for a closing "--", so a second option is refused,
// whichever comes first. With several bad arguments the first is named. An empty argument is
// refused, though an empty list runs.
TEST(Options, RefusesWhatCannotStandNamingIt) {
  const std::vector<Case> cases = {
      {"unknown", {"--frobnicate"}, Action::kRefuse, "--frobnicate", {}, {}, {}, true},
      {"longer than the option", {"--helpx"}, Action::kRefuse, "--helpx", {}, {}, {}, true},
      {"a short option but -h", {"-x"}, Action::kRefuse, "-x", {}, {}, {}, true},
      {"-h with more", {"-hh"}, Action::kRefuse, "-hh", {}, {}, {}, true},
      {"a lone dash", {"-"}, Action::kRefuse, "-", {}, {}, {}, true},
      {"empty", {""}, Action::kRefuse, "", {}, {}, {}, true},
      {"no name", {"--=1"}, Action::kRefuse, "--=1", {}, {}, {}, true},
      {"an operand", {"0"}, Action::kRefuse, "0", {}, {}, {}, true},
      {"an option after --", {"--", "--help"}, Action::kRefuse, "--help", {}, {}, {}, true},
      {"what follows --help", {"--help", "extra"}, Action::kRefuse, "extra", {}, {}, {}, true},
      {"--help after --version",
       {"--version", "--help"},
       Action::kRefuse,
       "--help",
       {},
       {},
       {},
       true},
      {"--help after an answer",
       {"--stages", "--help"},
       Action::kRefuse,
       "--help",
       {},
       {},
       {},
       true},
      {"an answer after --help",
       {"--help", "--no-pause"},
       Action::kRefuse,
       "--no-pause",
       {},
       {},
       {},
       true},
      {"the first of two", {"x", "--help"}, Action::kRefuse, "x", {}, {}, {}, true},
      {"a value where none is taken",
       {"--stages=y"},
       Action::kRefuse,
       "--stages=y",
       {},
       {},
       {},
       true},
      {"two digits", {"--start=10"}, Action::kRefuse, "--start=10", {}, {}, {}, true},
      {"no digit", {"--start="}, Action::kRefuse, "--start=", {}, {}, {}, true},
      {"not a digit, as the next argument",
       {"--start", "x"},
       Action::kRefuse,
       "x",
       {},
       {},
       {},
       true},
      {"no value", {"--start"}, Action::kNeedsValue, "--start", {}, {}, {}, true},
      {"no value, abbreviated", {"--star"}, Action::kNeedsValue, "--star", {}, {}, {}, true},
      {"--s", {"--s"}, Action::kAmbiguous, "--s", {"--start", "--stages"}, {}, {}, true},
      {"--sta with a value",
       {"--sta=1"},
       Action::kAmbiguous,
       "--sta=1",
       {"--start", "--stages"},
       {},
       {},
       true},
      {"--no", {"--no"}, Action::kAmbiguous, "--no", {"--no-stages", "--no-pause"}, {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Options got = parse_options(c.args);
    EXPECT_EQ(got.action, c.action);
    EXPECT_EQ(got.argument, c.argument);
    EXPECT_EQ(got.candidates, c.candidates);
  }
}

}  // namespace

// Feeds the built program random input and checks what must hold whatever was typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "run_posl.h"

namespace {

constexpr int kRuns = 1200;
constexpr std::uint32_t kSeed = 20261222;

// The pieces that matter to reading a number and then a letter.
const std::vector<std::string> kPieces = {
    "+",
    "-",
    "0",
    "1",
    "7",
    "9",
    "00",
    "10",
    "32767",
    "32768",
    "-32768",
    "-32769",
    "123456789012345678901234567890",
    " ",
    "\t",
    "\n",
    "\r\n",
    "\v",
    "y",
    "Y",
    "n",
    "N",
    "yes",
    "x",
    "Z",
    std::string(1, '\0'),
    "\x01",
    "\x1b",
    "\x7f",
    "\x80",
    "\xff",
};

std::string random_input(std::mt19937& rng) {
  std::string input;
  for (std::uint32_t n = rng() % 9; n > 0; --n) input += kPieces[rng() % kPieces.size()];
  // End of input anywhere, also inside a piece.
  if (rng() % 3 == 0 && !input.empty()) input.resize(rng() % input.size());
  return input;
}

// The input as a C++ literal, to paste into the case table.
std::string literal(const std::string& s) {
  static const char* const kHex = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15] + "\" \"";
    }
  }
  return out + "\"";
}

std::string complement(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '1' ? '0' : '1';
  return out;
}

// The decimal text that a 16-bit number prints as.
bool is_int16_text(const std::string& s) {
  const std::string digits = s[0] == '-' ? s.substr(1) : s;
  if (digits.empty() || digits.size() > 5 || (digits[0] == '0' && digits.size() > 1) ||
      digits.find_first_not_of("0123456789") != std::string::npos || s == "-0") {
    return false;
  }
  const long value = std::stol(s);
  return value >= -32768 && value <= 32767;
}

// Whether `result` grows from `start`: each doubling appends the complement, and the growth
// stops at the first length of 50 or more.
bool grows_from(const std::string& start, const std::string& result) {
  if (start.empty() || !is_int16_text(start)) return false;
  std::string s = start;
  while (s.size() < 50) {
    if (result.compare(s.size(), s.size(), complement(s)) != 0) return false;
    s = result.substr(0, 2 * s.size());
  }
  return s == result;
}

// Takes the line of `out` that starts at `at` into `line` and moves past it; false when no whole
// line is left.
bool take_line(const std::string& out, std::size_t& at, std::string& line) {
  const std::size_t end = out.find('\n', at);
  if (end == std::string::npos) return false;
  line = out.substr(at, end - at);
  at = end + 1;
  return true;
}

// Checks one run; returns what is wrong, or "" when all holds.
std::string check(const Outcome& run) {
  if (run.timed_out) return "did not end in time";
  if (run.exit_code != 0) return "exit status " + std::to_string(run.exit_code);
  if (!run.err.empty()) return "wrote to standard error: " + run.err;
  const std::string& out = run.out;
  if (out.compare(0, kQuestions.size(), kQuestions) != 0) return "the questions do not come first";
  std::size_t at = kQuestions.size();
  std::string line;
  std::vector<std::string> stages;
  while (take_line(out, at, line) && line.rfind("dlina = ", 0) == 0) {
    std::string stage;
    std::string pause;
    if (!take_line(out, at, stage) || !take_line(out, at, pause) || pause + "\n" != kPauseLine) {
      return "a stage is not a length, a sequence and a pause";
    }
    if (line != "dlina = " + std::to_string(stage.size())) return "wrong length: " + line;
    stages.push_back(stage);
  }
  std::string result;
  std::string pause;
  if (line != "Poluchivshajasja posledovatel'nost':" || !take_line(out, at, result) ||
      !take_line(out, at, pause) || pause + "\n" != kPauseLine || at != out.size()) {
    return "no result heading, result and one pause at the end";
  }
  if (result.size() < 50 || result.size() > 99) return "result of " + std::to_string(result.size());
  for (std::size_t i = 0; i < stages.size(); ++i) {
    const std::string grown = i + 1 < stages.size() ? stages[i + 1] : result;
    if (stages[i].size() * 2 != grown.size() ||
        grown.compare(0, stages[i].size(), stages[i]) != 0) {
      return "stage " + stages[i] + " does not double into the next";
    }
  }
  if (!stages.empty()) {
    return grows_from(stages[0], result) ? "" : "the first stage does not grow into the result";
  }
  // Without stages the start is one of the halvings of the result.
  for (std::size_t n = result.size(); n > 0; n /= 2) {
    if (n <= 6 && grows_from(result.substr(0, n), result)) return "";
    if (n % 2 != 0) break;
  }
  return "the result grows from no 16-bit start";
}

TEST(RandomInput, EveryRunEndsWellFormed) {
  std::mt19937 rng(kSeed);
  std::vector<std::string> inputs(kRuns);
  for (std::string& input : inputs) input = random_input(rng);

  std::vector<std::string> problems(kRuns);
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  const unsigned threads = std::max(4u, std::thread::hardware_concurrency());
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = next++; i < kRuns; i = next++) {
        problems[i] =
            check(run_posl(inputs[i], Input::kPipe, Output::kPipe, std::chrono::seconds(20)));
      }
    });
  }
  for (std::thread& worker : workers) worker.join();

  for (int i = 0; i < kRuns; ++i) {
    EXPECT_EQ(problems[i], "") << "input " << literal(inputs[i]);
  }
}

}  // namespace

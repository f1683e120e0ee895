// Drives the built program with piped input and compares everything it writes.
#include <gtest/gtest.h>
#include <signal.h>

#include <bitset>
#include <future>
#include <string>
#include <vector>

#include "cube_search.h"
#include "run_posl.h"

namespace {

int ones(std::size_t n) { return static_cast<int>(std::bitset<64>(n).count()); }

// The first `length` characters grown from `start`, in closed form: the block of start-length
// characters numbered q is the start itself for q == 0, and otherwise the start complemented once
// and then flipped once more for every further 1 bit of q.
std::string grown(const std::string& start, std::size_t length) {
  std::string s;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = start[i % start.size()];
    const int flips = ones(i / start.size());
    s += flips == 0 ? c : static_cast<char>('0' + ((c != '1') ^ ((flips - 1) % 2)));
  }
  return s;
}

// Everything a whole run prints for the start text `start`, with or without the stages.
std::string transcript(const std::string& start, bool stages) {
  std::string t = kQuestions;
  std::size_t n = start.size();
  for (; n < 50; n *= 2) {
    if (stages) t += "dlina = " + std::to_string(n) + "\n" + grown(start, n) + "\n" + kPauseLine;
  }
  return t + "Poluchivshajasja posledovatel'nost':\n" + grown(start, n) + "\n" + kPauseLine;
}

struct Case {
  const char* name;
  std::string input;
  std::string start;  // the sequence the input should start
  bool stages;
};

TEST(Dialogue, PrintsTheWholeRunForEachInput) {
  const std::vector<Case> cases = {
      {"start 0, no stages", "0\nn\n", "0", false},
      {"start 0, stages", "0\ny\n", "0", true},
      {"capital Y", "0\nY\n", "0", true},
      {"yes: its first letter shows the stages", "0\nyes\n", "0", true},
      {"capital N", "0\nN\n", "0", false},
      {"another letter", "1\nx\n", "1", false},
      {"start 1, stages", "1\ny\n", "1", true},
      {"start 7", "7\ny\n", "7", true},
      {"leading zero", "00\nn\n", "0", false},
      {"plus sign", "+0\ny\n", "0", true},
      {"white space and CR LF", " \t 1 \r\n\r\n  y\r\n", "1", true},
      {"both answers on one line", "1 y\n", "1", true},
      {"two digits", "12\ny\n", "12", true},
      {"negative", "-3\ny\n", "-3", true},
      {"three digits", "100\ny\n", "100", true},
      {"lowest 16-bit value", "-32768\ny\n", "-32768", true},
      {"highest 16-bit value", "32767\nn\n", "32767", false},
      {"minus zero", "-0\nn\n", "0", false},
      {"number then letters", "5abc\n", "5", false},
      {"too large: start 0, rest of the line skipped", "32768 n\ny\n", "0", true},
      {"too small", "-32769\ny\n", "0", true},
      {"far too large", "99999999999999999999999\ny\n", "0", true},
      {"not a number, answer on the next line", "n y\ny\n", "0", true},
      {"a lone sign", "-\ny\n", "0", true},
      {"not a number, then end of input", "abc", "0", false},
      {"end of input at the first question", "", "0", false},
      {"only white space", " \n\t\n", "0", false},
      {"end of input at the second question", "1\n", "1", false},
      {"end of input right after the number", "7", "7", false},
      {"control and high bytes", "\x01\xff\ny\n", "0", true},
  };
  // The runs go side by side: under Wine each one takes a second or more.
  std::vector<std::future<Outcome>> runs;
  for (const Case& c : cases) {
    runs.push_back(std::async(std::launch::async, [&c] { return run_posl(c.input); }));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const Outcome run = runs[i].get();
    EXPECT_EQ(run.out, transcript(c.start, c.stages));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_FALSE(run.timed_out);
  }
}

// The result line of a run without stages.
std::string result_of(const std::string& input) {
  const Outcome run = run_posl(input);
  const std::string heading = "Poluchivshajasja posledovatel'nost':\n";
  const std::size_t at = run.out.find(heading);
  if (at == std::string::npos) return "";
  const std::size_t from = at + heading.size();
  return run.out.substr(from, run.out.find('\n', from) - from);
}

TEST(Dialogue, AnswersTheExercise) {
  struct Start {
    const char* input;
    int flip;
    const char* literal;
  };
  const Start starts[] = {
      {"0\nn\n", 0, "0110100110010110100101100110100110010110011010010110100110010110"},
      {"1\nn\n", 1, "1001011001101001011010011001011001101001100101101001011001101001"},
  };
  for (const Start& start : starts) {
    SCOPED_TRACE(start.input);
    const std::string result = result_of(start.input);
    EXPECT_EQ(result, start.literal);
    ASSERT_EQ(result.size(), 64u);
    for (std::size_t n = 0; n < result.size(); ++n) {
      EXPECT_EQ(result[n], '0' + ((ones(n) + start.flip) % 2)) << "at " << n;
    }
    EXPECT_FALSE(has_cube(result));
  }
}

TEST(Dialogue, SaysSoWhenItsOutputCannotBeWritten) {
  // Its input stays open and holds no answer: a run that went on to the questions would wait.
  const Outcome run = run_posl("", Input::kPipeLeftOpen, Output::kDevFull);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "posl: ne udalos' vyvesti tekst na standartnyj vyvod\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_FALSE(run.timed_out) << "it waited for an answer";
}

TEST(Dialogue, EndsWhenNobodyReadsItsOutput) {
  const Outcome run = run_posl("0\ny\n", Input::kPipe, Output::kBrokenPipe);
  EXPECT_FALSE(run.timed_out);
  EXPECT_TRUE(run.signal == SIGPIPE || run.exit_code == 1);
}

TEST(Dialogue, RunsWholeOnNoInputAtAll) {
  for (Input in : {Input::kClosed, Input::kDevNull}) {
    SCOPED_TRACE(in == Input::kClosed ? "input closed" : "input from /dev/null");
    const Outcome run = run_posl("", in);
    EXPECT_EQ(run.out, transcript("0", false));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
  }
}

}  // namespace

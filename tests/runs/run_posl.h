#ifndef POSL_TESTS_RUN_POSL_H_
#define POSL_TESTS_RUN_POSL_H_

#include <chrono>
#include <string>

// Where the program's standard input comes from for one run: kPipeLeftOpen is a pipe that is
// never closed, so that a read past what was written waits.
enum class Input { kPipe, kPipeLeftOpen, kClosed, kDevNull };
// Where its standard output goes.
enum class Output { kPipe, kDevFull, kBrokenPipe };

struct Outcome {
  std::string out;         // all of standard output, in the native form (see run_posl)
  std::string err;         // all of standard error
  int exit_code = -1;      // the exit status, or -1 when a signal ended the run
  int signal = 0;          // the signal that ended the run, or 0
  bool timed_out = false;  // the run was killed at its time limit
};

// The lines that every run starts with: the exercise and the two questions.
inline const std::string kQuestions =
    "Najti posledovatel'nost' iz 50 nulej i edinic, v kotoroj nikakoj otrezok ne povtorjaetsja "
    "tri raza podrjad ili ustanovit',chto takoj posledovatel'nosti ne suwestvuet\n"
    "Nachat' posledovatel'nost' s nulja? (0/1)\n"
    "Vyvesti na kazhdom shage dlinu i soderzhanie posledovatel'nosti: (y/n)\n";

// The native pause prompt, a line of its own.
inline const std::string kPauseLine = "Press any key to continue . . .\n";

// Runs the program under test: the native one named by POSL_EXE or, when POSL_WINE is set, the
// Windows one through that script, which starts it under Wine. With Input::kPipe it writes all of
// `input` to a pipe and closes it. Output from Windows is turned into the native form: CR LF
// becomes LF, and each of its interpreter's pause prompts becomes kPauseLine. Kills the run after
// `limit`.
Outcome run_posl(const std::string& input, Input in = Input::kPipe, Output out = Output::kPipe,
                 std::chrono::seconds limit = std::chrono::seconds(60));

#endif  // POSL_TESTS_RUN_POSL_H_

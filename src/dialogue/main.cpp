#include <cstdint>
#include <ios>
#include <iostream>
#include <limits>
#include <string>

#include "dialogue/wait_for_key.h"
#include "sequence/inv_posl.h"

namespace {

constexpr std::string::size_type kMinLength = 50;

// Reads the start value; what cannot be read as a 16-bit number starts the sequence with 0, and
// the rest of its line is skipped so that the next answer comes from what follows.
std::string read_start() {
  std::int16_t na4_posl = 0;
  if (std::cin >> na4_posl) {
    return std::to_string(na4_posl);
  }
  std::cin.clear();
  std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  return "0";
}

// Reads the answer to the stage question: only 'y' and 'Y' say yes; the end of input says no.
bool read_show_stages() {
  char otv = 0;
  return (std::cin >> otv) && (otv == 'y' || otv == 'Y');
}

// Writes `text` as a line of its own, flushed; false when standard output could not take it.
bool put_line(const std::string& text) {
  std::cout << text << std::endl;
  return static_cast<bool>(std::cout);
}

// Waits for a key; false when standard output could not take the prompt or the line end.
bool take_pause() {
  wait_for_key();
  return static_cast<bool>(std::cout);
}

// Holds the whole conversation; false when standard output could not be written, in which case
// it stops before it would wait for the user.
bool dialogue() {
  if (!put_line("Najti posledovatel'nost' iz 50 nulej i edinic, v kotoroj nikakoj otrezok ne "
                "povtorjaetsja tri raza podrjad ili ustanovit',chto takoj posledovatel'nosti ne "
                "suwestvuet") ||
      !put_line("Nachat' posledovatel'nost' s nulja? (0/1)")) {
    return false;
  }
  std::string posl = read_start();
  if (!put_line("Vyvesti na kazhdom shage dlinu i soderzhanie posledovatel'nosti: (y/n)")) {
    return false;
  }
  const bool show_stages = read_show_stages();

  while (posl.size() < kMinLength) {
    if (show_stages) {
      if (!put_line("dlina = " + std::to_string(posl.size())) || !put_line(posl) || !take_pause()) {
        return false;
      }
    }
    posl += inv_posl(posl);
  }
  return put_line("Poluchivshajasja posledovatel'nost':") && put_line(posl) && take_pause();
}

}  // namespace

int main() {
  if (!dialogue()) {
    // A run whose output was lost must not end as if it had been seen.
    std::cerr << "posl: ne udalos' vyvesti tekst na standartnyj vyvod" << std::endl;
    return 1;
  }
  return 0;
}

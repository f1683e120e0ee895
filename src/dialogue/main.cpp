#include <clocale>
#include <cstdint>
#include <cstring>
#include <ios>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "dialogue/pause/pause.h"
#include "sequence/inv_posl.h"

namespace {

constexpr std::string::size_type kMinLength = 50;

constexpr const char* kUsage =
    "Ispol'zovanie: posl [--help | --version]\n"
    "\n"
    "Stroit posledovatel'nost' iz nulej i edinic: pripisyvaet k nej ejo dopolnenie\n"
    "(1 stanovitsja 0, vsjo ostal'noe 1), poka v nej men'she 50 simvolov, i\n"
    "pechataet rezul'tat. Esli ona nachata s 0 ili s 1, nikakoj otrezok v nej ne\n"
    "povtorjaetsja tri raza podrjad; pri drugom nachale eto ne tak: 100 dajot 000.\n"
    "\n"
    "Voprosy:\n"
    "  Nachat' posledovatel'nost' s nulja? (0/1)\n"
    "      celoe chislo ot -32768 do 32767; ego zapis' nachinaet posledovatel'nost',\n"
    "      vsjo drugoe nachinaet ejo s 0\n"
    "  Vyvesti na kazhdom shage dlinu i soderzhanie posledovatel'nosti: (y/n)\n"
    "      y ili Y pokazyvaet kazhdyj shag, ljuboj drugoj simvol - net\n"
    "Posle kazhdogo pokazannogo shaga i posle rezul'tata programma zhdjot\n"
    "nazhatija klavishi.\n"
    "\n"
    "Parametry:\n"
    "  --help     pokazat' jetu spravku i vyjti\n"
    "  --version  pokazat' versiju i vyjti\n"
    "\n"
    "Kod vozvrata: 0 - gotovo, 1 - tekst ne udalos' vyvesti, 2 - nevernyj argument.\n";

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

// Holds the whole conversation; false when standard output could not be written, or no key
// could be read, in which case it stops before it would wait for the user.
bool dialogue(Pauses& pauses) {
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
      if (!put_line("dlina = " + std::to_string(posl.size())) || !put_line(posl) ||
          !pauses.wait_for_key()) {
        return false;
      }
    }
    posl += inv_posl(posl);
  }
  return put_line("Poluchivshajasja posledovatel'nost':") && put_line(posl) &&
         pauses.wait_for_key();
}

// A run whose output was lost must not end as if it had been seen.
int output_lost() {
  std::cerr << "posl: ne udalos' vyvesti tekst na standartnyj vyvod" << std::endl;
  return 1;
}

// Nor one that could not wait for the keys it asked for.
int key_unread(int error) {
  std::cerr << "posl: ne udalos' prochitat' klavishu: " << std::strerror(error) << std::endl;
  return 1;
}

// Answers a command line with arguments, which may be --help or --version alone: the exit status.
int answer_arguments(const std::vector<std::string>& args) {
  const bool alone = args.size() == 1;
  if (alone && args[0] == "--help") {
    std::cout << kUsage << std::flush;
  } else if (alone && args[0] == "--version") {
    std::cout << "posl " POSL_VERSION << std::endl;
  } else {
    // The first argument that cannot stand: an unknown one, or whatever follows an option.
    const bool known = args[0] == "--help" || args[0] == "--version";
    std::cerr << "posl: nedopustimyj argument '" << args[known ? 1 : 0] << "'; spravka: posl --help"
              << std::endl;
    // A window opened just for this run would close before the refusal could be read.
    keep_own_console_open();
    return 2;
  }
  return std::cout ? 0 : output_lost();
}

}  // namespace

int main(int argc, char* argv[]) {
  // A key at a pause is a character of the user's encoding.
  static_cast<void>(std::setlocale(LC_CTYPE, ""));
  if (argc > 1) {
    return answer_arguments(std::vector<std::string>(argv + 1, argv + argc));
  }
  // The terminal gets its settings back as the pauses end, after any message.
  Pauses pauses;
  if (dialogue(pauses)) {
    return 0;
  }
  return pauses.read_error() != 0 ? key_unread(pauses.read_error()) : output_lost();
}

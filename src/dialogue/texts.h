#ifndef POSL_DIALOGUE_TEXTS_H_
#define POSL_DIALOGUE_TEXTS_H_

// Every text that the program writes, as it reads untranslated; the catalogue of each language
// (po/LANGUAGE.po, from po/posl.pot, which xgettext --keyword=N_ makes from this file) has its
// translations. "%s" is filled by filled() in catalogue.h.

// Marks a text for the catalogue; it is translated where it is shown.
constexpr const char* N_(const char* text) { return text; }

namespace texts {

// %s is the length that the exercise names (exercise.h).
constexpr const char* kExercise =
    N_("Najti posledovatel'nost' iz %s nulej i edinic, v kotoroj nikakoj otrezok ne povtorjaetsja "
       "tri raza podrjad ili ustanovit',chto takoj posledovatel'nosti ne suwestvuet");
constexpr const char* kStartQuestion = N_("Nachat' posledovatel'nost' s nulja? (0/1)");
constexpr const char* kStagesQuestion =
    N_("Vyvesti na kazhdom shage dlinu i soderzhanie posledovatel'nosti: (y/n)");
constexpr const char* kStageLength = N_("dlina = ");
constexpr const char* kResultHeading = N_("Poluchivshajasja posledovatel'nost':");
constexpr const char* kPrompt = N_("Press any key to continue . . .");

// What an answer became, when it is not one that its question names, or input ended.
constexpr const char* kStartNotNamed =
    N_("posl: otvet ne 0 i ne 1; posledovatel'nost' nachata s %s");
constexpr const char* kStartEnded = N_("posl: vvod konchilsja; posledovatel'nost' nachata s %s");
constexpr const char* kStagesNotNamed = N_("posl: otvet ne y i ne n; shagi ne pokazyvajutsja");
constexpr const char* kStagesEnded = N_("posl: vvod konchilsja; shagi ne pokazyvajutsja");

// Failures; each %s is the C library's reason.
constexpr const char* kNotWritten = N_("posl: ne udalos' vyvesti tekst na standartnyj vyvod");
constexpr const char* kNotWrittenBecause =
    N_("posl: ne udalos' vyvesti tekst na standartnyj vyvod: %s");
constexpr const char* kNotRead = N_("posl: ne udalos' prochitat' otvet: %s");
constexpr const char* kKeyNotRead = N_("posl: ne udalos' prochitat' klavishu: %s");

// The command line; each first %s is the argument as given.
constexpr const char* kRefused = N_("posl: nedopustimyj argument '%s'; spravka: posl --help");
constexpr const char* kAmbiguous =
    N_("posl: neodnoznachnyj parametr '%s'; vozmozhny: %s; spravka: posl --help");
constexpr const char* kNeedsValue =
    N_("posl: parametru '%s' nuzhno znachenie; spravka: posl --help");

// --help: the usage, the questions and what each takes, then the options; the first %s is the
// length that the exercise names.
constexpr const char* kUsageHead =
    N_("Ispol'zovanie: posl [PARAMETR]...\n"
       "\n"
       "Stroit posledovatel'nost' iz nulej i edinic: pripisyvaet k nej ejo dopolnenie\n"
       "(1 stanovitsja 0, vsjo ostal'noe 1), poka v nej men'she %s simvolov, i\n"
       "pechataet rezul'tat. Esli ona nachata s 0 ili s 1, nikakoj otrezok v nej ne\n"
       "povtorjaetsja tri raza podrjad; pri drugom nachale eto ne tak: 100 dajot 000.\n"
       "\n"
       "Voprosy:\n");
constexpr const char* kStartTakes =
    N_("      celoe chislo ot -32768 do 32767; ego zapis' nachinaet posledovatel'nost',\n"
       "      vsjo drugoe nachinaet ejo s 0\n");
constexpr const char* kStagesTakes =
    N_("      y ili Y pokazyvaet kazhdyj shag, ljuboj drugoj simvol - net\n");
constexpr const char* kUsageTail =
    N_("Posle kazhdogo pokazannogo shaga i posle rezul'tata programma zhdjot\n"
       "nazhatija klavishi. Esli otvet ne iz nazvannyh v voprose ili vvod konchilsja,\n"
       "stroka v standartnom potoke oshibok govorit, kakoj otvet prinjat.\n"
       "\n"
       "Parametry (otvet, dannyj parametrom, ne sprashivaetsja):\n"
       "  --start=CIFRA  nachat' posledovatel'nost' s CIFRY (otvet na pervyj vopros)\n"
       "  --stages       pokazat' kazhdyj shag (otvet y na vtoroj vopros)\n"
       "  --no-stages    ne pokazyvat' shagov (otvet n na vtoroj vopros)\n"
       "  --no-pause     ne zhdat' nazhatija klavishi\n"
       "  -h, --help     pokazat' jetu spravku i vyjti\n"
       "  --version      pokazat' versiju i vyjti\n"
       "Dlinnyj parametr mozhno sokratit', poka sokrawenie odnoznachno; -- konchaet\n"
       "parametry.\n"
       "\n"
       "Kod vozvrata: 0 - gotovo, 1 - tekst ne udalos' vyvesti ili klavishu prochitat',\n"
       "2 - nevernyj argument.\n");

}  // namespace texts

#endif  // POSL_DIALOGUE_TEXTS_H_

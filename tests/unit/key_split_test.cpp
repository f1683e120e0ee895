// The splitting of terminal input into keys, without a terminal.
#include "dialogue/pause/key_split.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace {

// In a script of input, what comes between the chunks of bytes: the input pauses between any
// two chunks, and a chunk kTimeUp stands for the allowance for the rest of a key running out.
const std::string kTimeUp = "<time up>";

struct Split {
  std::vector<std::string> keys;  // the keys completed, in order
  std::string begun;              // the bytes of a key begun and not complete
};

// Feeds `script` to a fresh split as the wait would: a byte that ends the key before it is fed
// again.
Split split_script(const std::vector<std::string>& script, bool utf8) {
  KeySplitter split(utf8);
  Split out;
  bool first = true;
  for (const std::string& chunk : script) {
    if (chunk == kTimeUp) {
      if (split.time_up()) {
        out.keys.push_back(out.begun);
        out.begun.clear();
      }
      continue;
    }
    if (!first) {
      split.note_gap();
    }
    first = false;
    for (const char c : chunk) {
      const auto byte = static_cast<unsigned char>(c);
      KeyStep step = split.take(byte);
      if (step == KeyStep::kKeyEndedBefore) {
        out.keys.push_back(out.begun);
        out.begun.clear();
        step = split.take(byte);
        EXPECT_NE(step, KeyStep::kKeyEndedBefore) << "a fresh split refused a byte";
      }
      out.begun += c;
      if (step == KeyStep::kKey) {
        out.keys.push_back(out.begun);
        out.begun.clear();
      }
    }
  }
  EXPECT_EQ(split.begun(), !out.begun.empty());
  return out;
}

struct Case {
  const char* name;
  std::vector<std::string> script;
  std::vector<std::string> keys;
  std::string begun;
};

TEST(KeySplit, EndsEachKindOfKeyWhereItEnds) {
  const std::vector<Case> cases = {
      {"letters", {"ab"}, {"a", "b"}, ""},
      {"control keys", {"\r\x7f\x01"}, {"\r", "\x7f", "\x01"}, ""},
      {"two-, three- and four-byte characters", {"ж€😀"}, {"ж", "€", "😀"}, ""},
      {"a character waits for its last byte", {"\xe2\x82"}, {}, "\xe2\x82"},
      {"a character broken off by a letter",
       {"\xd0"
        "a"},
       {"\xd0", "a"},
       ""},
      {"a character broken off by Esc", {"\xe2\x82\x1b[A"}, {"\xe2\x82", "\x1b[A"}, ""},
      {"a stray continuation byte", {"\x80\xbf"}, {"\x80", "\xbf"}, ""},
      {"f5 to ff begin no character", {"\xfa\xb4\xff"}, {"\xfa", "\xb4", "\xff"}, ""},
      {"an overlong form", {"\xc0\xaf"}, {"\xc0", "\xaf"}, ""},
      {"an overlong three-byte form", {"\xe0\x80\x80"}, {"\xe0", "\x80", "\x80"}, ""},
      {"a surrogate", {"\xed\xa0\x80"}, {"\xed", "\xa0", "\x80"}, ""},
      {"past U+10FFFF", {"\xf4\x90\x80\x80"}, {"\xf4", "\x90", "\x80", "\x80"}, ""},
      {"arrows", {"\x1b[A\x1b[B"}, {"\x1b[A", "\x1b[B"}, ""},
      {"Ctrl+Right, with parameters", {"\x1b[1;5C"}, {"\x1b[1;5C"}, ""},
      {"a CSI with an intermediate byte", {"\x1b[1 qx"}, {"\x1b[1 q", "x"}, ""},
      {"F5, ending in ~", {"\x1b[15~"}, {"\x1b[15~"}, ""},
      {"rxvt's Shift+Home and Shift+Delete end in $",
       {"\x1b[7$x\x1b[3$"},
       {"\x1b[7$", "x", "\x1b[3$"},
       ""},
      {"rxvt's Ctrl+Home ends in ^", {"\x1b[7^"}, {"\x1b[7^"}, ""},
      {"rxvt's Ctrl+Shift+Home ends in @", {"\x1b[7@x"}, {"\x1b[7@", "x"}, ""},
      {"F1 as SS3", {"\x1bOP"}, {"\x1bOP"}, ""},
      {"Shift+F1 as SS3 with a parameter", {"\x1bO2P\x1bO5P"}, {"\x1bO2P", "\x1bO5P"}, ""},
      {"SS3 with two parameters", {"\x1bO1;2P"}, {"\x1bO1;2P"}, ""},
      {"F1 to F5 at the Linux console",
       {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"},
       {"\x1b[[A", "\x1b[[B", "\x1b[[C", "\x1b[[D", "\x1b[[E"},
       ""},
      {"the Linux console's F1 broken off", {"\x1b[[x"}, {"\x1b[[", "x"}, ""},
      {"Alt+x then y", {"\x1bxy"}, {"\x1bx", "y"}, ""},
      {"Alt with a Cyrillic letter", {"\x1bж"}, {"\x1bж"}, ""},
      {"Alt+Up", {"\x1b\x1b[A"}, {"\x1b\x1b[A"}, ""},
      {"Alt+F1", {"\x1b\x1bOP"}, {"\x1b\x1bOP"}, ""},
      {"a lone Esc waits", {"\x1b"}, {}, "\x1b"},
      {"a lone Esc ends when the time is up", {"\x1b", kTimeUp, "x"}, {"\x1b", "x"}, ""},
      {"Alt+[ when the time is up", {"\x1b[", kTimeUp}, {"\x1b["}, ""},
      {"Alt+Esc, sent together", {"\x1b\x1b", kTimeUp}, {"\x1b\x1b"}, ""},
      {"Esc pressed twice", {"\x1b", "\x1b", kTimeUp}, {"\x1b", "\x1b"}, ""},
      {"Esc pressed four times",
       {"\x1b", "\x1b", "\x1b", "\x1b", kTimeUp},
       {"\x1b", "\x1b", "\x1b", "\x1b"},
       ""},
      {"the rest of a sequence after a pause", {"\x1b", "[", "A"}, {"\x1b[A"}, ""},
      {"a character after a pause", {"\xd0", "\xb6"}, {"ж"}, ""},
      {"Esc, a pause, then Alt+Up", {"\x1b", "\x1b\x1b[A"}, {"\x1b", "\x1b\x1b[A"}, ""},
      {"a CSI broken off by Esc", {"\x1b[\x1b[A"}, {"\x1b[", "\x1b[A"}, ""},
      {"SS3 broken off by Esc", {"\x1bO\x1bOP"}, {"\x1bO", "\x1bOP"}, ""},
      {"a CSI broken off by a control byte", {"\x1b[1\r"}, {"\x1b[1", "\r"}, ""},
      {"the time is up with nothing begun", {kTimeUp, "a"}, {"a"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Split got = split_script(c.script, true);
    EXPECT_EQ(got.keys, c.keys);
    EXPECT_EQ(got.begun, c.begun);
  }
}

TEST(KeySplit, ReadsOtherEncodingsAsTheLocaleDoes) {
  // In the C locale every byte is a character, or begins none; either way a key of its own.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  const std::vector<Case> cases = {
      {"UTF-8 bytes", {"ж"}, {"\xd0", "\xb6"}, ""},
      {"KOI8-R bytes", {"\xd6\xd9"}, {"\xd6", "\xd9"}, ""},
      {"Alt with a high byte", {"\x1b\xe9"}, {"\x1b\xe9"}, ""},
      {"an arrow", {"\x1b[A"}, {"\x1b[A"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Split got = split_script(c.script, false);
    EXPECT_EQ(got.keys, c.keys);
    EXPECT_EQ(got.begun, c.begun);
  }
}

// A key that a terminal sends, and whether the split can only end it when the time is up
// because a longer key could begin with it.
struct Known {
  std::string bytes;
  bool needs_time_up;
};

TEST(KeySplit, SplitsARandomStreamOfKnownKeysWhereverTheInputPauses) {
  const std::vector<Known> known = {
      {"a", false},       {"Q", false},       {"\r", false},         {"\x7f", false},
      {"ж", false},       {"€", false},       {"😀", false},          {"\xff", false},
      {"\x80", false},    {"\x1b[A", false},  {"\x1b[1;5C", false},  {"\x1b[15~", false},
      {"\x1b[7$", false}, {"\x1bOP", false},  {"\x1bO1;2P", false},  {"\x1b[[B", false},
      {"\x1bx", false},   {"\x1bж", false},   {"\x1b\x1b[A", false}, {"\x1b\x1bOQ", false},
      {"\x1b", true},     {"\x1b\x1b", true}, {"\x1b[", true},       {"\x1bO", true},
  };
  std::mt19937 random(20261223);
  for (int run = 0; run < 200; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::vector<std::string> keys;
    std::vector<std::string> script;
    std::string chunk;
    for (int k = 0; k < 30; ++k) {
      const Known& key = known[random() % known.size()];
      keys.push_back(key.bytes);
      for (std::size_t i = 0; i < key.bytes.size(); ++i) {
        // The input may pause anywhere but within the Escs that begin one key, which a terminal
        // sends together.
        const bool escapes_go_on = i > 0 && key.bytes[i] == '\x1b';
        if (!chunk.empty() && !escapes_go_on && random() % 3 == 0) {
          script.push_back(chunk);
          chunk.clear();
        }
        chunk += key.bytes[i];
      }
      if (key.needs_time_up) {
        script.push_back(chunk);
        chunk.clear();
        script.push_back(kTimeUp);
      }
    }
    script.push_back(chunk);
    const Split got = split_script(script, true);
    EXPECT_EQ(got.keys, keys);
    EXPECT_EQ(got.begun, "");
  }
}

}  // namespace

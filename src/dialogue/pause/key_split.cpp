#include "dialogue/pause/key_split.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cwchar>

namespace {

constexpr unsigned char kEsc = 0x1b;

bool is_in(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// The key is complete: the split starts afresh.
KeyStep complete(KeySplit& split) {
  split = new_key_split(split.utf8);
  return KeyStep::kKey;
}

// The byte cannot continue the key: the split starts afresh without it.
KeyStep ends_before(KeySplit& split) {
  split = new_key_split(split.utf8);
  return KeyStep::kKeyBefore;
}

// The well-formed UTF-8 sequences of Unicode (no overlong forms, no surrogates, nothing past
// U+10FFFF): for each range of first bytes, how many bytes follow, and the range of the second.
struct Lead {
  // cppcheck-suppress unusedStructMember ; read through the iterator that find_if returns
  unsigned char low, high, follow, second_low, second_high;
};
constexpr unsigned char kFollowLow = 0x80;
constexpr unsigned char kFollowHigh = 0xbf;
constexpr std::array<Lead, 8> kLeads = {{
    {0xc2, 0xdf, 1, kFollowLow, kFollowHigh},
    {0xe0, 0xe0, 2, 0xa0, kFollowHigh},
    {0xe1, 0xec, 2, kFollowLow, kFollowHigh},
    {0xed, 0xed, 2, kFollowLow, 0x9f},
    {0xee, 0xef, 2, kFollowLow, kFollowHigh},
    {0xf0, 0xf0, 3, 0x90, kFollowHigh},
    {0xf1, 0xf3, 3, kFollowLow, kFollowHigh},
    {0xf4, 0xf4, 3, kFollowLow, 0x8f},
}};

KeyStep begin_utf8(KeySplit& split, unsigned char byte) {
  const auto* const lead = std::find_if(
      kLeads.begin(), kLeads.end(), [byte](const Lead& l) { return is_in(byte, l.low, l.high); });
  // ASCII, or a byte that begins no character (80 to c1, f5 to ff): a key of its own.
  if (lead == kLeads.end()) {
    return complete(split);
  }
  split.bytes_left = lead->follow;
  split.low = lead->second_low;
  split.high = lead->second_high;
  split.phase = KeyPhase::kCharacter;
  return KeyStep::kMore;
}

KeyStep continue_utf8(KeySplit& split, unsigned char byte) {
  if (!is_in(byte, split.low, split.high)) {
    return ends_before(split);
  }
  split.low = kFollowLow;
  split.high = kFollowHigh;
  return --split.bytes_left == 0 ? complete(split) : KeyStep::kMore;
}

// A character of any other encoding, as the locale's mbrtowc reads it.
KeyStep decode(KeySplit& split, unsigned char byte) {
  constexpr auto kInvalid = static_cast<std::size_t>(-1);
  constexpr auto kIncomplete = static_cast<std::size_t>(-2);
  const bool first = split.phase != KeyPhase::kCharacter;
  if (first) {
    split.state = std::mbstate_t{};
  }
  const char c = static_cast<char>(byte);
  const std::size_t got = std::mbrtowc(nullptr, &c, 1, &split.state);
  if (got == kIncomplete) {
    split.phase = KeyPhase::kCharacter;
    return KeyStep::kMore;
  }
  // A byte that begins no character is a key of its own; one that cannot go on begins the next.
  return got == kInvalid && !first ? ends_before(split) : complete(split);
}

KeyStep character_byte(KeySplit& split, unsigned char byte) {
  if (!split.utf8) {
    return decode(split, byte);
  }
  return split.phase == KeyPhase::kCharacter ? continue_utf8(split, byte) : begin_utf8(split, byte);
}

// Parameters and intermediates, then the final byte; rxvt ends its shifted keys with `$`.
KeyStep sequence_byte(KeySplit& split, unsigned char byte) {
  if (byte == '$' || is_in(byte, '@', '~')) {
    return complete(split);
  }
  if (is_in(byte, ' ', '?')) {
    split.phase = KeyPhase::kSequence;
    return KeyStep::kMore;
  }
  return ends_before(split);
}

KeyStep after_escapes(KeySplit& split, unsigned char byte) {
  if (byte == kEsc) {
    // Alt with a key of escapes sends them together; Esc pressed again comes after a pause.
    return split.paused ? ends_before(split) : KeyStep::kMore;
  }
  split.paused = false;
  if (byte == '[') {
    split.phase = KeyPhase::kCsi;
    return KeyStep::kMore;
  }
  if (byte == 'O') {
    split.phase = KeyPhase::kSequence;
    return KeyStep::kMore;
  }
  // Alt with a character.
  split.phase = KeyPhase::kNone;
  return character_byte(split, byte);
}

}  // namespace

KeySplit new_key_split(bool utf8) {
  KeySplit split;
  split.utf8 = utf8;
  return split;
}

KeyStep split_byte(KeySplit& split, unsigned char byte) {
  switch (split.phase) {
    case KeyPhase::kNone:
      if (byte == kEsc) {
        split.phase = KeyPhase::kEscapes;
        return KeyStep::kMore;
      }
      return character_byte(split, byte);
    case KeyPhase::kCharacter:
      return character_byte(split, byte);
    case KeyPhase::kEscapes:
      return after_escapes(split, byte);
    case KeyPhase::kCsi:
      if (byte == '[') {
        split.phase = KeyPhase::kConsole;
        return KeyStep::kMore;
      }
      return sequence_byte(split, byte);
    case KeyPhase::kSequence:
      return sequence_byte(split, byte);
    case KeyPhase::kConsole:
      return is_in(byte, 'A', 'E') ? complete(split) : ends_before(split);
  }
  return complete(split);
}

void split_pause(KeySplit& split) {
  if (split.phase == KeyPhase::kEscapes) {
    split.paused = true;
  }
}

bool split_time_up(KeySplit& split) {
  if (!split_begun(split)) {
    return false;
  }
  complete(split);
  return true;
}

bool split_begun(const KeySplit& split) { return split.phase != KeyPhase::kNone; }

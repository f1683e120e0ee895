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

}  // namespace

// The key is complete: the split starts afresh.
KeyStep KeySplitter::complete() {
  *this = KeySplitter(utf8_);
  return KeyStep::kKey;
}

// The byte cannot continue the key: the split starts afresh without it.
KeyStep KeySplitter::ends_before() {
  *this = KeySplitter(utf8_);
  return KeyStep::kKeyEndedBefore;
}

KeyStep KeySplitter::begin_utf8(unsigned char byte) {
  const auto* const lead = std::find_if(
      kLeads.begin(), kLeads.end(), [byte](const Lead& l) { return is_in(byte, l.low, l.high); });
  // ASCII, or a byte that begins no character (80 to c1, f5 to ff): a key of its own.
  if (lead == kLeads.end()) {
    return complete();
  }
  bytes_left_ = lead->follow;
  low_ = lead->second_low;
  high_ = lead->second_high;
  phase_ = KeyPhase::kCharacter;
  return KeyStep::kMore;
}

KeyStep KeySplitter::continue_utf8(unsigned char byte) {
  if (!is_in(byte, low_, high_)) {
    return ends_before();
  }
  low_ = kFollowLow;
  high_ = kFollowHigh;
  return --bytes_left_ == 0 ? complete() : KeyStep::kMore;
}

// A character of any other encoding, as the locale's mbrtowc reads it.
KeyStep KeySplitter::decode(unsigned char byte) {
  constexpr auto kInvalid = static_cast<std::size_t>(-1);
  constexpr auto kIncomplete = static_cast<std::size_t>(-2);
  const bool first = phase_ != KeyPhase::kCharacter;
  if (first) {
    state_ = std::mbstate_t{};
  }
  const char c = static_cast<char>(byte);
  const std::size_t got = std::mbrtowc(nullptr, &c, 1, &state_);
  if (got == kIncomplete) {
    phase_ = KeyPhase::kCharacter;
    return KeyStep::kMore;
  }
  // A byte that begins no character is a key of its own; one that cannot go on begins the next.
  return got == kInvalid && !first ? ends_before() : complete();
}

KeyStep KeySplitter::character_byte(unsigned char byte) {
  if (!utf8_) {
    return decode(byte);
  }
  return phase_ == KeyPhase::kCharacter ? continue_utf8(byte) : begin_utf8(byte);
}

// Parameters and intermediates, then the final byte; rxvt ends its shifted keys with `$`.
KeyStep KeySplitter::sequence_byte(unsigned char byte) {
  if (byte == '$' || is_in(byte, '@', '~')) {
    return complete();
  }
  if (is_in(byte, ' ', '?')) {
    phase_ = KeyPhase::kSequence;
    return KeyStep::kMore;
  }
  return ends_before();
}

KeyStep KeySplitter::after_escapes(unsigned char byte) {
  if (byte == kEsc) {
    // Alt with a key of escapes sends them together; Esc pressed again comes after a gap.
    return after_gap_ ? ends_before() : KeyStep::kMore;
  }
  after_gap_ = false;
  if (byte == '[') {
    phase_ = KeyPhase::kCsi;
    return KeyStep::kMore;
  }
  if (byte == 'O') {
    phase_ = KeyPhase::kSequence;
    return KeyStep::kMore;
  }
  // Alt with a character.
  phase_ = KeyPhase::kNone;
  return character_byte(byte);
}

KeyStep KeySplitter::take(unsigned char byte) {
  switch (phase_) {
    case KeyPhase::kNone:
      if (byte == kEsc) {
        phase_ = KeyPhase::kEscapes;
        return KeyStep::kMore;
      }
      return character_byte(byte);
    case KeyPhase::kCharacter:
      return character_byte(byte);
    case KeyPhase::kEscapes:
      return after_escapes(byte);
    case KeyPhase::kCsi:
      if (byte == '[') {
        phase_ = KeyPhase::kConsole;
        return KeyStep::kMore;
      }
      return sequence_byte(byte);
    case KeyPhase::kSequence:
      return sequence_byte(byte);
    case KeyPhase::kConsole:
      return is_in(byte, 'A', 'E') ? complete() : ends_before();
  }
  return complete();
}

void KeySplitter::note_gap() {
  if (phase_ == KeyPhase::kEscapes) {
    after_gap_ = true;
  }
}

bool KeySplitter::time_up() {
  if (!begun()) {
    return false;
  }
  complete();
  return true;
}

bool KeySplitter::begun() const { return phase_ != KeyPhase::kNone; }

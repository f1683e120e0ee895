#ifndef POSL_DIALOGUE_PAUSE_KEY_SPLIT_H_
#define POSL_DIALOGUE_PAUSE_KEY_SPLIT_H_

#include <cstdint>
#include <cwchar>

// Where one key press ends in the bytes that a terminal sends: a character of the user's
// encoding; Esc alone; CSI (Esc [, parameters and intermediates, then a final byte, or the rxvt
// `$`) or SS3 (Esc O, with the same parameters); the Linux console's Esc [ [ and A to E; or Alt
// with any of these (Esc before it). Pure: no I/O, no clock, no state beyond the splitter's own;
// characters other than UTF-8 are decoded with mbrtowc in the current LC_CTYPE locale.

// Where in a key the next byte falls.
enum class KeyPhase : std::uint8_t {
  kNone,       // no key begun
  kCharacter,  // within a character
  kEscapes,    // after one Esc or more
  kCsi,        // after Esc [
  kSequence,   // within the parameters of a CSI or SS3
  kConsole,    // after Esc [ [
};

// What a byte made of the key.
enum class KeyStep : std::uint8_t {
  kMore,            // it belongs to a key that is not yet complete
  kKey,             // it completes a key
  kKeyEndedBefore,  // it cannot continue the key begun, which ends before it: take it again to
                    // begin the next one (a fresh splitter never answers this)
};

// Splits the bytes of the input into keys, one byte at a time.
class KeySplitter {
 public:
  // No key yet, for UTF-8 when `utf8`, and otherwise for the locale's encoding.
  explicit KeySplitter(bool utf8) : utf8_(utf8) {}

  // Takes the next byte of the input.
  KeyStep take(unsigned char byte);

  // Notes a gap in the input before its next byte: an Esc then begins a key of its own rather
  // than being Alt with the Esc before it; every other key goes on as it would.
  void note_gap();

  // Ends the key begun, when no more of it came in time; false, changing nothing, when none is.
  bool time_up();

  // True when a key has begun and is not complete.
  [[nodiscard]] bool begun() const;

 private:
  KeyStep complete();
  KeyStep ends_before();
  KeyStep begin_utf8(unsigned char byte);
  KeyStep continue_utf8(unsigned char byte);
  KeyStep decode(unsigned char byte);
  KeyStep character_byte(unsigned char byte);
  KeyStep sequence_byte(unsigned char byte);
  KeyStep after_escapes(unsigned char byte);

  bool utf8_;  // the encoding is UTF-8, decoded here by its own rules
  KeyPhase phase_ = KeyPhase::kNone;
  bool after_gap_ = false;            // the input paused after the Escs that begin the key
  std::uint8_t bytes_left_ = 0;       // UTF-8: continuation bytes still to come
  unsigned char low_ = 0, high_ = 0;  // UTF-8: the range of the next continuation byte
  std::mbstate_t state_{};            // any other encoding: mbrtowc's state
};

#endif  // POSL_DIALOGUE_PAUSE_KEY_SPLIT_H_

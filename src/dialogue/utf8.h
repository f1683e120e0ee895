#ifndef POSL_DIALOGUE_UTF8_H_
#define POSL_DIALOGUE_UTF8_H_

#include <cstddef>

// The shape of UTF-8: a character is a lead byte and the bytes that follow it, 10xxxxxx.
namespace utf8 {

constexpr unsigned kFollowMask = 0xc0;
constexpr unsigned kFollow = 0x80;
// The lead bytes of two, three and four bytes; below the first of them none leads a character
// (0xc0 and 0xc1 could only lead a character written longer than it needs), past the last none.
constexpr unsigned char kLeadOfTwo = 0xc2;
constexpr unsigned char kLeadOfThree = 0xe0;
constexpr unsigned char kLeadOfFour = 0xf0;
constexpr unsigned char kLastLead = 0xf4;

// Whether `byte` follows a lead byte rather than starting a character.
constexpr bool follows(unsigned byte) { return (byte & kFollowMask) == kFollow; }

}  // namespace utf8

#endif  // POSL_DIALOGUE_UTF8_H_

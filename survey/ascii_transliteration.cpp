#include "survey/ascii_transliteration.h"

#include <array>
#include <optional>

namespace korvan {

namespace {

constexpr const char* UNKNOWN = "?";

// U+00A0 to U+00FF.
constexpr std::array<const char*, 0x60> LATIN_1 = {
    " ", "!", "c", "GBP", "?", "JPY", "|", "?", "\"", "(c)", "a", "<<", "?", "", "(R)", "-",  // A0
    "?", "+/-", "2", "3", "'", "u", "?", ".", ",", "1", "o", ">>", "1/4", "1/2", "3/4", "?",  // B0
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",  // C0
    "D", "N", "O", "O", "O", "O", "O", "x", "O", "U", "U", "U", "U", "Y", "TH", "ss",  // D0
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",  // E0
    "d", "n", "o", "o", "o", "o", "o", "/", "o", "u", "u", "u", "u", "y", "th", "y",  // F0
};

// U+0100 to U+017F.
constexpr std::array<const char*, 0x80> LATIN_EXTENDED_A = {
    "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",    // 0100
    "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",    // 0110
    "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",    // 0120
    "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",  // 0130
    "l", "L", "l", "N", "n", "N", "n", "N", "n", "'n", "N", "n", "O", "o", "O", "o",   // 0140
    "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",  // 0150
    "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",    // 0160
    "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s",    // 0170
};

struct Spelling {
  char32_t code;
  const char* ascii;
};

// Characters beyond those ranges that survey headers carry: punctuation and spaces from word
// processors, the letters of Romanian, a few signs.
constexpr std::array<Spelling, 42> OTHERS = {{
    {0x0192, "f"},   {0x0218, "S"},   {0x0219, "s"},   {0x021A, "T"},   {0x021B, "t"},   {0x02BC, "'"},
    {0x02C6, "^"},   {0x02DC, "~"},   {0x2002, " "},   {0x2003, " "},   {0x2009, " "},   {0x200A, " "},
    {0x200B, ""},    {0x200C, ""},    {0x200D, ""},    {0x2010, "-"},   {0x2011, "-"},   {0x2012, "-"},
    {0x2013, "-"},   {0x2014, "-"},   {0x2015, "-"},   {0x2018, "'"},   {0x2019, "'"},   {0x201A, ","},
    {0x201B, "'"},   {0x201C, "\""},  {0x201D, "\""},  {0x201E, "\""},  {0x201F, "\""},  {0x2022, "*"},
    {0x2026, "..."}, {0x2032, "'"},   {0x2033, "\""},  {0x2039, "<"},   {0x203A, ">"},   {0x202F, " "},
    {0x2044, "/"},   {0x20AC, "EUR"}, {0x2122, "(TM)"}, {0x2212, "-"},  {0x3000, " "},   {0xFEFF, ""},
}};

struct Decoded {
  char32_t code;
  std::size_t length;
};

// The character whose UTF-8 sequence starts at `at`; nothing for a byte that starts no valid
// sequence (a stray continuation byte, a cut sequence, an overlong form, a surrogate).
std::optional<Decoded> decode_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t code = 0;
  char32_t lowest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1Fu, lowest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0Fu, lowest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07u, lowest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if ((byte & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (byte & 0x3Fu);
  }
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return Decoded{code, length};
}

const char* ascii_of(char32_t code) {
  if (code < 0xA0) return " ";  // the C1 control characters
  if (code < 0x100) return LATIN_1[code - 0xA0];
  if (code < 0x180) return LATIN_EXTENDED_A[code - 0x100];
  if (code >= 0x300 && code < 0x370) return "";  // combining accents: the letter before them stays
  for (const Spelling& spelling : OTHERS) {
    if (spelling.code == code) return spelling.ascii;
  }
  return UNKNOWN;
}

}  // namespace

std::string transliterate_to_ascii(std::string_view utf8) {
  std::string ascii;
  ascii.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[at]);
    if (byte < 0x80) {
      ascii.push_back(utf8[at++]);
      continue;
    }
    const std::optional<Decoded> decoded = decode_at(utf8, at);
    if (!decoded) {
      ascii += UNKNOWN;
      ++at;
      continue;
    }
    at += decoded->length;
    if (decoded->code >= 0xFF01 && decoded->code <= 0xFF5E) {
      // Full-width forms of the ASCII characters, as East Asian text writes them.
      ascii.push_back(static_cast<char>(decoded->code - 0xFEE0));
    } else {
      ascii += ascii_of(decoded->code);
    }
  }
  return ascii;
}

}  // namespace korvan

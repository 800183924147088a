// Decimal reading into the x87 extended format. The text is read in place,
// every comma passed over as if it were not there, so a text of any length
// reads the same and no buffer is written.
#include "convert/read_number.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "convert/fault.h"

namespace {

// Largest power of ten in the table. With at most 18 digits, every value
// that lands in the double range needs a power from 10^-341 to 10^308.
constexpr int TABLE_POWER_MAX = 341;
// Any larger power of ten overflows the extended format whatever the digits,
// so a position counted from a longer text is cut to this.
constexpr std::int64_t RANGE_POWER_MAX = 4933;
// A written exponent beyond EXPONENT_MAX is only ever compared with it, so
// its digits stop counting once it passes this.
constexpr int WRITTEN_EXPONENT_CAP = 100000;

constexpr long double two_to(int n) {
  long double result = 1.0L;
  long double square = 2.0L;
  for (; n > 0; n >>= 1) {
    if (n & 1) result *= square;
    square *= square;
  }
  return result;
}

struct PowerTable {
  long double of[TABLE_POWER_MAX + 1];
};

// 10^k for k = 0..TABLE_POWER_MAX, each rounded once, to nearest with ties
// to even, from the exact integer 2^k * 5^k. Built by the compiler, so every
// entry is within half a unit in its last place.
constexpr PowerTable make_power_table() {
  constexpr int LIMBS = 25;  // 5^341 < 2^793 <= 2^(32 * 25)
  std::uint32_t five_to_k[LIMBS] = {1};
  PowerTable table{};
  for (int k = 0; k <= TABLE_POWER_MAX; ++k) {
    if (k > 0) {
      std::uint64_t carry = 0;
      for (std::uint32_t& limb : five_to_k) {
        std::uint64_t t = std::uint64_t{limb} * 5 + carry;
        limb = static_cast<std::uint32_t>(t);
        carry = t >> 32;
      }
    }
    int top = LIMBS - 1;
    while (five_to_k[top] == 0) --top;
    int bits = top * 32 + 32 - std::countl_zero(five_to_k[top]);
    auto bit = [&](int i) { return (five_to_k[i / 32] >> (i % 32)) & 1u; };

    int dropped = bits > 64 ? bits - 64 : 0;
    std::uint64_t significand = 0;
    for (int i = bits - 1; i >= dropped; --i) significand = significand << 1 | bit(i);
    if (dropped > 0) {
      bool half = bit(dropped - 1);
      bool below_half = false;
      for (int i = 0; i < dropped - 1; ++i) below_half |= bit(i) != 0;
      if (half && (below_half || (significand & 1))) {
        ++significand;
        if (significand == 0) {  // carried out of 64 bits
          significand = std::uint64_t{1} << 63;
          ++dropped;
        }
      }
    }
    table.of[k] = static_cast<long double>(significand) * two_to(dropped + k);
  }
  return table;
}

constexpr PowerTable POWERS = make_power_table();
// 5^27 < 2^64: up to here the powers are exact.
constexpr int EXACT_POWER_MAX = 27;
static_assert(POWERS.of[EXACT_POWER_MAX] == 1e27L);

// The next byte of the text, commas passed over.
inline unsigned char peek(const char*& p) {
  while (*p == ',') ++p;
  return static_cast<unsigned char>(*p);
}

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

inline bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr std::uint64_t ten_to(int n) { return n == 0 ? 1 : 10 * ten_to(n - 1); }
// While below this, `digits` holds fewer than SIGNIFICANT_DIGITS significant
// digits and takes one more. Leading zeros leave it at 0 and so cost nothing.
constexpr std::uint64_t DIGITS_FULL = ten_to(SIGNIFICANT_DIGITS - 1);

struct Mantissa {
  std::uint64_t digits = 0;  // the significant digits taken
  std::int64_t power = 0;    // the power of ten that places them
  bool any_digit = false;
};

// Takes a run of digits, commas passed over, leaving `p` on the byte after
// it. A digit taken into `m.digits` moves the power by `taken_shift`, one
// past the significant ones by `dropped_shift`. The digit test comes first:
// it is the common byte.
inline void take_digits(const char*& p, Mantissa& m, int taken_shift, int dropped_shift) {
  for (;; ++p) {
    unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit < 10) {
      m.any_digit = true;
      if (m.digits < DIGITS_FULL) {
        m.digits = m.digits * 10 + digit;
        m.power += taken_shift;
      } else {
        m.power += dropped_shift;
      }
    } else if (*p != ',') {
      return;
    }
  }
}

// True when the text goes on with `word`, commas passed over.
bool take_word(const char*& p, const char* word) {
  for (; *word != 0; ++word, ++p) {
    if (peek(p) != static_cast<unsigned char>(*word)) return false;
  }
  return true;
}

// digits * 10^power in the extended format, confined to the double range.
// A value beyond the extended range is told to `notes.overflow()`.
template <typename Notes>
inline long double scale(std::uint64_t digits, std::int64_t power, Notes& notes) {
  // digits < 2^63: exact, and the signed conversion is the quicker one
  long double value = static_cast<long double>(static_cast<std::int64_t>(digits));
  // The common case: an exact power, one rounding, and no range to check.
  if (power >= -EXACT_POWER_MAX && power <= EXACT_POWER_MAX) {
    if (power == 0) return value;  // a whole number: no operation to wait for
    return power < 0 ? value / POWERS.of[-power] : value * POWERS.of[power];
  }
  if (power < 0) {
    // With digits < 10^18, below 10^-341 the value is under 10^-323 and so
    // under the smallest double.
    if (power < -TABLE_POWER_MAX) return 0.0L;
    value /= POWERS.of[-power];
    if (value < std::numeric_limits<double>::denorm_min()) return 0.0L;
    return value;
  }
  // Past the table the value is above the largest double already; the
  // product only has to tell the largest double from an overflow. The
  // composed power's at most 15 roundings are a few units in the last place,
  // against some 77 units between neighbouring 18-digit values up there.
  if (power > RANGE_POWER_MAX) power = RANGE_POWER_MAX;
  for (; power > TABLE_POWER_MAX; power -= TABLE_POWER_MAX) value *= POWERS.of[TABLE_POWER_MAX];
  value *= POWERS.of[power];
  // The operands are finite, so an infinite product is an overflow.
  if (std::isinf(value)) notes.overflow();
  if (value > DBL_MAX) return DBL_MAX;
  return value;
}

// The reading itself, shared by read_number and read_number_checked: what
// the caller wants to know of the text beyond the value goes to `notes`,
// whose calls cost nothing where they do nothing.
template <typename Notes>
[[gnu::always_inline]] inline long double read_with(const char* text, Notes& notes) {
  const char* p = text;

  // white space
  while (is_space(peek(p))) ++p;

  // sign
  bool negative = false;
  bool signed_number = false;
  if (peek(p) == '+' || peek(p) == '-') {
    negative = peek(p) == '-';
    signed_number = true;
    ++p;
  }
  const long double zero = negative ? -0.0L : 0.0L;

  // words: only directly after a sign, upper case only
  constexpr long double INFINITE = std::numeric_limits<long double>::infinity();
  constexpr long double NOT_A_NUMBER = std::numeric_limits<long double>::quiet_NaN();
  if (signed_number && peek(p) == 'I') {
    if (!take_word(p, "INF")) return zero;
    notes.end(p);
    return negative ? -INFINITE : INFINITE;
  }
  if (signed_number && peek(p) == 'N') {
    if (!take_word(p, "NAN")) return zero;
    notes.end(p);
    return negative ? -NOT_A_NUMBER : NOT_A_NUMBER;
  }

  // mantissa: the first SIGNIFICANT_DIGITS significant digits go into
  // `digits`; later digits count as zeros in their places
  Mantissa m;
  const char* mantissa_start = p;
  take_digits(p, m, 0, 1);
  if (*p == '.') take_digits(++p, m, -1, 0);
  if (!m.any_digit) return zero;
  notes.mantissa(mantissa_start, p);

  // exponent: a letter without digits after it counts as 0
  int written = 0;
  if (peek(p) == 'e' || peek(p) == 'E') {
    notes.exponent_written();
    ++p;
    bool negative_exponent = false;
    if (peek(p) == '+' || peek(p) == '-') {
      negative_exponent = peek(p) == '-';
      ++p;
    }
    for (unsigned char c; is_digit(c = peek(p)); ++p) {
      if (written < WRITTEN_EXPONENT_CAP) written = written * 10 + (c - '0');
    }
    if (negative_exponent) written = -written;
  }
  notes.end(p);

  // scaling and range
  if (m.digits == 0) return zero;
  long double magnitude;
  if (written > EXPONENT_MAX) {
    magnitude = DBL_MAX;
  } else if (written < -EXPONENT_MAX) {
    magnitude = 0.0L;
  } else {
    magnitude = scale(m.digits, m.power + written, notes);
  }
  return negative ? -magnitude : magnitude;
}

// read_number's notes: only an overflow counts, and it ends the program.
struct FaultOnOverflow {
  void mantissa(const char*, const char*) {}
  void exponent_written() {}
  void end(const char*) {}
  [[noreturn]] void overflow() { report_fault(FAULT_OVERFLOW); }
};

// read_number_checked's notes: everything, into the result.
struct NoteEverything {
  const char* text;
  NumberRead* read;
  void mantissa(const char* start, const char* end) {
    read->mantissa_start = static_cast<std::size_t>(start - text);
    read->mantissa_end = static_cast<std::size_t>(end - text);
  }
  void exponent_written() { read->exponent_written = true; }
  void end(const char* p) { read->length = static_cast<std::size_t>(p - text); }
  void overflow() { read->overflow = true; }
};

}  // namespace

long double read_number(const char* text) {
  FaultOnOverflow notes;
  return read_with(text, notes);
}

NumberRead read_number_checked(const char* text) {
  NumberRead read;
  NoteEverything notes{text, &read};
  read.value = read_with(text, notes);
  return read;
}

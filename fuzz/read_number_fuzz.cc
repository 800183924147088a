// read_number on any bytes. Besides running clean under the sanitizers, each
// input is checked against what its text says:
// - commas count for nothing: the text and its comma-less copy read the
//   same, down to the last bit, faulting or not;
// - the value is the one the plain reading rules give, computed here on the
//   side from the comma-less copy with the C library's strtold: exact when
//   the power of ten is exact, within one unit in the last place otherwise,
//   confined to the double range, and a fault (Overflow, nothing else)
//   exactly when the value passes the extended range;
// - the checking form reads the same bits, and reports an overflow exactly
//   where read_number faults, with a length that ends within the text.
#include <cerrno>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "convert/fault.h"
#include "convert/read_number.h"
#include "fault_catch.h"

namespace {

// 10^-27 to 10^27 are exact in the extended format.
constexpr std::int64_t EXACT_POWER_MAX = 27;

struct Reading {
  bool faulted;
  ArithmeticFault fault;
  long double value;
};

Reading read_caught(const char* text) {
  Reading r{false, FAULT_INVALID, 0.0L};
  r.faulted = fault_caught([&] { r.value = read_number(text); }, &r.fault);
  return r;
}

// The 80 value bits; the padding bytes of a long double hold anything.
bool same_bits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What a comma-less text says, by the plain reading rules.
struct Meaning {
  enum Kind { ZERO, INFINITE, NOT_A_NUMBER, DOUBLE_MAX, DECIMAL } kind = ZERO;
  bool negative = false;
  std::uint64_t digits = 0;  // DECIMAL: the first 18 significant digits
  std::int64_t power = 0;    // DECIMAL: the power of ten that places them
};

Meaning meaning_of(const char* p) {
  Meaning m;
  while (is_space(*p)) ++p;
  bool signed_number = *p == '+' || *p == '-';
  if (signed_number) m.negative = *p++ == '-';
  if (signed_number && *p == 'I') {
    if (std::strncmp(p, "INF", 3) == 0) m.kind = Meaning::INFINITE;
    return m;
  }
  if (signed_number && *p == 'N') {
    if (std::strncmp(p, "NAN", 3) == 0) m.kind = Meaning::NOT_A_NUMBER;
    return m;
  }

  std::string mantissa;
  std::int64_t integer_digits = 0;
  for (; is_digit(*p); ++p, ++integer_digits) mantissa += *p;
  if (*p == '.')
    for (++p; is_digit(*p); ++p) mantissa += *p;
  std::size_t first = mantissa.find_first_not_of('0');
  if (first == std::string::npos) return m;  // no digit, or zeros only

  std::int64_t written = 0;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    bool negative_exponent = *q == '-';
    if (*q == '+' || *q == '-') ++q;
    for (; is_digit(*q); ++q)
      if (written < 1000000) written = written * 10 + (*q - '0');
    if (negative_exponent) written = -written;
  }
  if (written > EXPONENT_MAX) {
    m.kind = Meaning::DOUBLE_MAX;
    return m;
  }
  if (written < -EXPONENT_MAX) return m;

  std::string kept = mantissa.substr(first, SIGNIFICANT_DIGITS);
  m.kind = Meaning::DECIMAL;
  m.digits = std::strtoull(kept.c_str(), nullptr, 10);
  m.power = integer_digits - static_cast<std::int64_t>(first + kept.size()) + written;
  return m;
}

long double to_double_range(long double x) {
  if (x > DBL_MAX) return DBL_MAX;
  if (x > 0 && x < std::numeric_limits<double>::denorm_min()) return 0.0L;
  return x;
}

long double strtold_rounded(const char* text, int rounding) {
  std::fesetround(rounding);
  long double x = std::strtold(text, nullptr);
  std::fesetround(FE_TONEAREST);
  return x;
}

void check_decimal(const Meaning& m, const Reading& got, const char* text) {
  char canonical[64];
  std::snprintf(canonical, sizeof canonical, "%llue%lld",
                static_cast<unsigned long long>(m.digits), static_cast<long long>(m.power));
  long double nearest = strtold_rounded(canonical, FE_TONEAREST);
  // Where the last bit decides between the largest extended value and an
  // overflow, either outcome is within the reader's promise.
  bool at_the_top = nearest == LDBL_MAX ||
                    (std::isinf(nearest) && strtold_rounded(canonical, FE_TOWARDZERO) == LDBL_MAX);
  if (got.faulted) {
    if (got.fault != FAULT_OVERFLOW || !(std::isinf(nearest) || at_the_top)) {
      std::fprintf(stderr, "text \"%s\" (%s) faulted with %d\n", text, canonical, got.fault);
      std::abort();
    }
    return;
  }
  long double magnitude = std::fabs(got.value);
  bool ok;
  if (std::isinf(nearest)) {
    ok = at_the_top && magnitude == DBL_MAX;
  } else if (m.power >= -EXACT_POWER_MAX && m.power <= EXACT_POWER_MAX) {
    ok = magnitude == nearest;
  } else {
    ok = magnitude == to_double_range(nearest) ||
         magnitude == to_double_range(std::nextafter(nearest, 0.0L)) ||
         (nearest < LDBL_MAX && magnitude == to_double_range(std::nextafter(nearest, LDBL_MAX)));
  }
  if (!ok || std::signbit(got.value) != m.negative) {
    std::fprintf(stderr, "text \"%s\" (%s): read %.21Lg, strtold %.21Lg\n", text, canonical,
                 got.value, nearest);
    std::abort();
  }
}

void check_meaning(const char* comma_less, const Reading& got) {
  Meaning m = meaning_of(comma_less);
  if (m.kind == Meaning::DECIMAL) return check_decimal(m, got, comma_less);
  bool ok = !got.faulted && std::signbit(got.value) == m.negative;
  switch (m.kind) {
    case Meaning::ZERO: ok = ok && got.value == 0; break;
    case Meaning::INFINITE: ok = ok && std::isinf(got.value); break;
    case Meaning::NOT_A_NUMBER: ok = ok && std::isnan(got.value); break;
    case Meaning::DOUBLE_MAX: ok = ok && std::fabs(got.value) == DBL_MAX; break;
    case Meaning::DECIMAL: break;
  }
  if (!ok) {
    std::fprintf(stderr, "text \"%s\": kind %d, read %Lg (faulted %d)\n", comma_less, m.kind,
                 got.value, got.faulted);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  set_fp_environment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Exact-size copies: a read past the zero byte is a heap overflow.
  char* text = static_cast<char*>(std::malloc(size + 1));
  char* comma_less = static_cast<char*>(std::malloc(size + 1));
  std::memcpy(text, data, size);
  text[size] = '\0';
  std::size_t n = 0;
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] != ',') comma_less[n++] = static_cast<char>(data[i]);
  comma_less[n] = '\0';

  Reading with_commas = read_caught(text);
  Reading without = read_caught(comma_less);
  if (with_commas.faulted != without.faulted ||
      (!with_commas.faulted && !same_bits(with_commas.value, without.value))) {
    std::fprintf(stderr, "commas changed the reading: %Lg against %Lg\n", with_commas.value,
                 without.value);
    std::abort();
  }
  check_meaning(comma_less, without);
  NumberRead checked = read_number_checked(text);
  if (checked.overflow != with_commas.faulted ||
      (!checked.overflow && !same_bits(checked.value, with_commas.value)) ||
      checked.length > std::strlen(text) || checked.mantissa_end > checked.length) {
    std::fprintf(stderr, "the checked form read %Lg (overflow %d, length %zu) against %Lg (faulted %d)\n",
                 checked.value, checked.overflow, checked.length, with_commas.value, with_commas.faulted);
    std::abort();
  }

  std::free(text);
  std::free(comma_less);
  return 0;
}

// Compares print_number with the C library's snprintf wherever only the
// ordinary printf rules apply: finite values, at most 18 significant digits
// asked for, at most 40 digits, fixed values below 1e40. The formats are
// generated here, never read from a file.
#include "convert/print_number.h"
#include "testing/printf_agreement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

constexpr std::size_t TARGET_SIZE = 256;
constexpr int CASES = 1000000;
constexpr int FAILURES_SHOWN = 20;

struct GeneratedFormat {
  std::string text;
  char conversion;
  int precision;  // after the defaults: 6 when absent, 1 for 'g' given 0
};

GeneratedFormat random_format(std::mt19937_64& rng) {
  static const char* const PREFIXES[] = {"", "", "", "x=", "total: ", "\t"};
  static const char* const SUFFIXES[] = {"", "", "", " kg", "|", " in", "%%"};
  static const char CONVERSIONS[] = "eEfgG";
  static const char FLAGS[] = "-+ #0";
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

  GeneratedFormat f;
  f.text = PREFIXES[pick(6)];
  f.text += '%';
  // Any flags in any order, where both printers agree: a '0' anywhere
  // after a '-', and without one only last.
  bool left = false;
  for (int n = pick(5); n > 0; --n) {
    char flag = FLAGS[pick(5)];
    if (flag == '0' && !left) continue;
    left = left || flag == '-';
    f.text += flag;
  }
  if (pick(4) == 0) f.text += '0';
  if (pick(3) != 0) f.text += std::to_string(1 + pick(30));
  f.conversion = CONVERSIONS[pick(5)];
  f.precision = 6;
  switch (pick(4)) {
    case 0:
      break;
    case 1:
      f.text += '.';
      f.precision = 0;
      break;
    default:
      f.precision = pick(41);
      f.text += '.' + std::to_string(f.precision);
  }
  if (pick(5) == 0) f.text += 'l';
  f.text += f.conversion;
  f.text += SUFFIXES[pick(7)];
  if ((f.conversion == 'g' || f.conversion == 'G') && f.precision == 0) f.precision = 1;
  return f;
}

double random_value(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  double sign = rng() % 2 ? -1.0 : 1.0;
  switch (rng() % 6) {
    case 0: {
      std::uint64_t bits = rng();
      double v;
      std::memcpy(&v, &bits, sizeof v);
      return v;
    }
    case 1:  // realistic magnitudes
      return sign * unit(rng) * std::pow(10.0, static_cast<int>(rng() % 31) - 10);
    case 2:  // short decimals, often near a halfway point
      return sign * static_cast<double>(rng() % 2000000) / std::pow(10.0, rng() % 7);
    case 3:  // exact halves and quarters: true ties
      return sign * static_cast<double>(rng() % 100000) / (1 << (rng() % 5));
    case 4:
      return sign * static_cast<double>(rng() % 100000000);
    default:  // tiny and huge
      return sign * unit(rng) * std::pow(10.0, static_cast<int>(rng() % 600) - 300);
  }
}

TEST(PrintNumberDiff, MatchesTheCLibraryWhereOnlyOrdinaryRulesApply) {
  std::mt19937_64 rng(20240611);
  int compared[128] = {};
  int failures = 0;
  for (int i = 0; i < CASES && failures < FAILURES_SHOWN; ++i) {
    GeneratedFormat f = random_format(rng);
    double value = random_value(rng);
    if (!ordinary_printf_rules_apply(f.conversion, f.precision, value)) continue;
    ++compared[static_cast<unsigned char>(f.conversion)];

    char ours[TARGET_SIZE];
    char theirs[TARGET_SIZE];
    print_number(ours, sizeof ours, f.text.c_str(), value);
    std::snprintf(theirs, sizeof theirs, f.text.c_str(), value);
    if (std::strcmp(ours, theirs) != 0) {
      ++failures;
      ADD_FAILURE() << "format \"" << f.text << "\", value " << std::hexfloat << value
                    << ": ours \"" << ours << "\", C library \"" << theirs << "\"";
    }
  }
  // The generator must keep every conversion well represented.
  for (char c : std::string("eEfgG")) EXPECT_GT(compared[static_cast<int>(c)], 50000) << c;
}

}  // namespace

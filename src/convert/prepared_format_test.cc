// A prepared format prints what print_number prints through the format
// itself, byte for byte, cut where print_number cuts it.
#include "convert/prepared_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "convert/print_number.h"

namespace {

constexpr std::size_t LINE_CAPACITY = 2048;

const double VALUES[] = {0,
                         -0.0,
                         492.1259842519685,
                         -1.5,
                         1e-300,
                         1.7976931348623157e308,
                         123456789012345678.0,
                         std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::quiet_NaN()};

struct Printed {
  std::string text;
  std::size_t length;  // what print_prepared returned; the text's own for print_number
  char byte_after;     // the target's byte after the capacity: never written
};

Printed through_format(const std::string& format, std::size_t capacity, double value) {
  static char target[LINE_CAPACITY + 1];
  std::memset(target, '#', sizeof target);
  print_number(target, capacity, format.c_str(), value);
  std::string text(target, capacity == 0 ? 0 : std::strlen(target));
  return {text, text.size(), target[capacity]};
}

Printed through_prepared(const std::string& format, std::size_t capacity, double value) {
  static char target[LINE_CAPACITY + 1];
  std::memset(target, '#', sizeof target);
  PreparedFormat prepared;
  prepare_format(format.c_str(), &prepared);
  std::size_t length = print_prepared(target, capacity, prepared, value);
  return {std::string(target, capacity == 0 ? 0 : std::strlen(target)), length, target[capacity]};
}

// print_number over the first PREPARED_FORMAT_MAX bytes, as a rule's format
// field is cut before it is printed.
void expect_same(const std::string& format, std::size_t capacity, double value) {
  Printed want = through_format(format.substr(0, PREPARED_FORMAT_MAX), capacity, value);
  Printed got = through_prepared(format, capacity, value);
  EXPECT_EQ(got.text, want.text) << "format \"" << format << "\", capacity " << capacity
                                 << ", value " << value;
  EXPECT_EQ(got.length, want.length) << "format \"" << format << "\", capacity " << capacity;
  EXPECT_EQ(got.byte_after, '#') << "format \"" << format << "\", capacity " << capacity;
}

TEST(PreparedFormat, PrintsWhatTheFormatPrints) {
  const std::string formats[] = {
      "%f", "%.2f in", "total: %10.3f kg", "%-+ #012.4e|", "% G", "%#.0f", "%.45g", "%hlNFf",
      "", "no conversion", "100%%", "%%%f%%", "a%%b%.1f%%c", "%f %f", "%.1f %d kg",
      "%f %% %%", "%d", "%Lf", "%*f", "%5.*f", "%s %f", "x %", "%", "%5", "%.", "%-%",
      "%0-8f", "%-0#8.1f|", "%+-0 0#12.3e", "v=%.1f %08+f %f", "%f\tkg", "  %f  ", "\x8a\xb7 %g", "%3000f", "%-3000.1f",
      "%99999999999999999999f", "%.99999999999999999999f",
      // At the limit: the specification cut in the middle prints as text.
      std::string(78, 'x') + "%.2f", std::string(77, 'x') + "%f", std::string(79, 'x') + "%f",
      std::string(80, 'x') + "%f", std::string(78, 'x') + "%%%f", "%.2f" + std::string(200, 'y'),
      std::string(100, '%'), std::string(81, '%'),
  };
  const std::size_t capacities[] = {0, 1, 4, 12, 81, LINE_CAPACITY};
  for (const std::string& format : formats) {
    for (std::size_t capacity : capacities) {
      for (double value : VALUES) expect_same(format, capacity, value);
    }
  }
}

// Formats of random bytes, mostly the ones a specification is made of, of
// lengths on both sides of the limit.
TEST(PreparedFormat, PrintsWhatRandomFormatsPrint) {
  static const char BYTES[] = "%%%%-+ #0123456789..hlLNFHeEfgGdsx*a\t\x82";
  std::mt19937_64 rng(20261221);
  for (int i = 0; i < 100000; ++i) {
    std::string format(rng() % 96, ' ');
    for (char& c : format) c = BYTES[rng() % (sizeof BYTES - 1)];
    expect_same(format, rng() % 2 ? LINE_CAPACITY : 1 + rng() % 40,
                VALUES[rng() % (sizeof VALUES / sizeof VALUES[0])]);
    if (HasFailure()) break;
  }
}

TEST(PreparedFormat, KeepsTheTextAroundTheOneConversion) {
  PreparedFormat p;
  prepare_format("a%%b%-8.3fc%%%d%%", &p);
  ASSERT_TRUE(p.has_conversion);
  EXPECT_EQ(std::string(p.text, p.before_length), "a%b");
  EXPECT_EQ(std::string(p.text + p.before_length, p.length - p.before_length), "c%%d%%");
  EXPECT_EQ(p.spec.flags, FLAG_LEFT);
  EXPECT_EQ(p.spec.width, 8);
  EXPECT_EQ(p.spec.precision, 3);
  EXPECT_EQ(p.spec.conversion, 'f');

  prepare_format("%%d %q %f", &p);
  EXPECT_FALSE(p.has_conversion);
  EXPECT_EQ(std::string(p.text, p.length), "%d %q %f");
  EXPECT_EQ(p.before_length, p.length);
}

}  // namespace

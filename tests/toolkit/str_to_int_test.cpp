// StrToInt: decimal integers within 32 bits, everything else the conversion
// error with the offending text quoted.
#include <gtest/gtest.h>

#include "palettra/toolkit/core/Exception.h"
#include "toolkit/core/Convert.h"

namespace {

// Each row holds a test name, the input text and, for accepted text, the expected value; the
// rejecting suite below reuses the struct with Value left at 0 and reads only Name and Text.
struct TGood {
  const char* Name;
  const char* Text;
  int32_t Value;
};

// "leading blank" -> "leading_blank": test names take no blanks.
std::string RowName(const ::testing::TestParamInfo<TGood>& Info) {
  std::string name = Info.param.Name;
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

class StrToIntGood : public ::testing::TestWithParam<TGood> {};

// Any exception out of StrToInt fails this test, so every row here must convert outright.
TEST_P(StrToIntGood, Converts) { EXPECT_EQ(StrToInt(GetParam().Text), GetParam().Value); }

// The rows cover both signs, leading zeros and the two ends of the 32-bit range: "2147483647" is
// INT32_MAX and "-2147483648" is INT32_MIN.
INSTANTIATE_TEST_SUITE_P(Convert, StrToIntGood,
                         ::testing::Values(TGood{"zero", "0", 0}, TGood{"negative", "-1", -1},
                                           TGood{"plus sign", "+17", 17}, TGood{"leading zeros", "007", 7},
                                           TGood{"largest", "2147483647", 2147483647},
                                           TGood{"smallest", "-2147483648", INT32_MIN}),
                         RowName);

class StrToIntBad : public ::testing::TestWithParam<TGood> {};

// FAIL() records a fatal failure and returns from the test body; it throws nothing by default, so
// a conversion that wrongly succeeds is not swallowed by the catch below.
TEST_P(StrToIntBad, RaisesTheConversionError) {
  try {
    StrToInt(GetParam().Text);
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    // The message quotes the text exactly as given, so for the row "12px" the expected message is
    // "'12px' is not a valid integer value".
    EXPECT_EQ(e.Message(), "'" + std::string(GetParam().Text) + "' is not a valid integer value");
  }
}

// The rejected rows include values one past each end of the range, blanks on either side, a lone
// or doubled sign, "$10" and a fraction.
INSTANTIATE_TEST_SUITE_P(Convert, StrToIntBad,
                         ::testing::Values(TGood{"empty", "", 0}, TGood{"letters", "x", 0},
                                           TGood{"trailing text", "12px", 0}, TGood{"leading blank", " 1", 0},
                                           TGood{"trailing blank", "1 ", 0}, TGood{"sign alone", "-", 0},
                                           TGood{"two signs", "+-1", 0}, TGood{"too large", "2147483648", 0},
                                           TGood{"too small", "-2147483649", 0}, TGood{"hex", "$10", 0},
                                           TGood{"fraction", "1.5", 0}),
                         RowName);

}  // namespace

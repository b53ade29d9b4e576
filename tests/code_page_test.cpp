// The caption's conversion into the terminal's character set.
#include "runtime/posix/convert_1251.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "caption_1251.hpp"

namespace {

TEST(CodePage, ConvertsTheCaptionIntoTheTerminalsCharacterSet) {
  struct Case {
    const char* codeset;
    std::string expected;
  };
  const std::string latin = "Cifrovoj dozd': zastavka 2003 goda";
  const Case cases[] = {
      {"UTF-8", "Цифровой дождь: заставка 2003 года"},
      {"KOI8-R",
       "\xE3\xC9\xC6\xD2\xCF\xD7\xCF\xCA \xC4\xCF\xD6\xC4\xD8: \xDA\xC1\xD3\xD4\xC1\xD7\xCB\xC1 "
       "2003 \xC7\xCF\xC4\xC1"},
      {"CP866",
       "\x96\xA8\xE4\xE0\xAE\xA2\xAE\xA9 \xA4\xAE\xA6\xA4\xEC: \xA7\xA0\xE1\xE2\xA0\xA2\xAA\xA0 "
       "2003 \xA3\xAE\xA4\xA0"},
      // Without Cyrillic letters, each gets a one-cell Latin stand-in.
      {"ANSI_X3.4-1968", latin},
      {"ISO-8859-1", latin},
      {"NO-SUCH-CODESET", latin},
  };
  for (const Case& c : cases) {
    char buffer[80];
    runtime::convert_1251(kCaption1251, c.codeset, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), c.expected) << c.codeset;
  }
}

// A CJK locale has the Cyrillic letters, but draws them two cells wide.
TEST(CodePage, ALetterTheLocaleDrawsWideGetsAOneCellStandIn) {
  const char* const locales[][2] = {{"ja_JP.EUC-JP", "EUC-JP"}, {"zh_CN.GB18030", "GB18030"}};
  for (const auto& [locale, codeset] : locales) {
    ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr)
        << locale << " is missing: localedef -i " << std::string(locale).substr(0, 5) << " -f "
        << codeset << " " << locale;
    char buffer[80];
    runtime::convert_1251(kCaption1251, codeset, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), "Cifrovoj dozd': zastavka 2003 goda") << locale;
  }
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

TEST(CodePage, NeverOverrunsTheBufferNorSplitsACharacter) {
  char buffer[10];
  runtime::convert_1251(kCaption1251, "UTF-8", buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer), "Цифр");  // 8 bytes: the next letter would leave no room for the 0
}

}  // namespace

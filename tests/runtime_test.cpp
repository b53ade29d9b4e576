// The runtime stand-ins: the generator, the caption's code page conversion, the pause.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <string>

#include "runtime/code_page.hpp"
#include "runtime/generator.hpp"
#include "runtime/pause.hpp"

namespace {

TEST(Generator, FollowsTheOriginalRuntimesSequence) {
  struct Case {
    std::uint32_t seed;
    int values[3];
  };
  // state = state * 22695477 + 1 (mod 2^32); each value is bits 16 to 30 of the new state.
  const Case cases[] = {
      {0, {0, 346, 130}},
      {1, {346, 130, 10982}},
      {0xFFFFFFFF, {32421, 561, 22046}},
  };
  for (const Case& c : cases) {
    runtime::srand(c.seed);
    for (int expected : c.values)
      EXPECT_EQ(runtime::rand(), expected) << "seed " << c.seed;
  }
}

// "Digital rain: a screen saver of 2003", as the program stores it.
constexpr char kCaption1251[] =
    "\xD6\xE8\xF4\xF0\xEE\xE2\xEE\xE9 \xE4\xEE\xE6\xE4\xFC: "
    "\xE7\xE0\xF1\xF2\xE0\xE2\xEA\xE0 2003 \xE3\xEE\xE4\xE0";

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

TEST(CodePage, NeverOverrunsTheBufferNorSplitsACharacter) {
  char buffer[10];
  runtime::convert_1251(kCaption1251, "UTF-8", buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer), "Цифр");  // 8 bytes: the next letter would leave no room for the 0
}

volatile sig_atomic_t alarms = 0;

TEST(Pause, LastsItsWholeTimeThoughSignalsInterruptIt) {
  struct sigaction action {};
  action.sa_handler = [](int) { alarms = alarms + 1; };
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: the sleep is interrupted for real
  struct sigaction previous {};
  sigaction(SIGALRM, &action, &previous);
  itimerval every_5ms{{0, 5000}, {0, 5000}};
  setitimer(ITIMER_REAL, &every_5ms, nullptr);

  auto start = std::chrono::steady_clock::now();
  runtime::Sleep(60);
  auto elapsed = std::chrono::steady_clock::now() - start;

  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_GE(alarms, 2);
  EXPECT_GE(elapsed, std::chrono::milliseconds(60));
}

}  // namespace

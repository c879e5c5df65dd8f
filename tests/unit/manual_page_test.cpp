// The manual page: every option of the command line in it, its version the program's, and
// rendered without a warning where a formatter is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "machine/command_line.h"

namespace {

// The page's text with the font changes left out and "\-" as the hyphen it prints.
std::string PlainManual() {
  std::ifstream in(PLIX_MANUAL);
  std::string text{std::istreambuf_iterator<char>(in), {}};
  text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
  return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

// What a shell command line writes to its standard output, and whether it exited 0.
std::pair<std::string, bool> RunCommand(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {"", false};
  std::string out;
  std::array<char, 4096> buf;
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
  return {out, pclose(p) == 0};
}

// The tags of the OPTIONS section's items: the line after each .TP.
std::vector<std::string> OptionItems(const std::string& page) {
  const std::size_t from = page.find("\n.SH OPTIONS\n"), to = page.find("\n.SH ", from + 1);
  std::vector<std::string> items;
  for (std::size_t at = page.find("\n.TP", from); at < to; at = page.find("\n.TP", at + 1)) {
    const std::size_t tag = page.find('\n', at + 1) + 1;
    items.push_back(page.substr(tag, page.find('\n', tag) - tag));
  }
  return items;
}

TEST(ManualPage, NamesEveryOptionAndTheVersion) {
  const std::string page = PlainManual();
  ASSERT_FALSE(page.empty()) << PLIX_MANUAL;
  const std::vector<std::string> items = OptionItems(page);
  for (const platform::CommandOption& o : platform::CommandOptions()) {
    const std::regex item(std::string(o.letter ? std::string(".*-") + o.letter + "\\b.*" : "") + ".*--" +
                          std::string(o.name) + (o.takesValue ? " ?=.*" : "\\b.*"));
    EXPECT_TRUE(
        std::any_of(items.begin(), items.end(), [&](const std::string& s) { return std::regex_match(s, item); }))
        << "no item for --" << o.name;
  }
  EXPECT_NE(page.find(".TH PLIX 1 "), std::string::npos);
  EXPECT_NE(page.find("\"plix " PLIX_VERSION "\""), std::string::npos) << "the .TH line names another version";
}

TEST(ManualPage, RendersWithoutWarnings) {
  std::string command;
  if (RunCommand("command -v groff").second) command = "groff -man -Tutf8 -ww -z ";
  else if (RunCommand("command -v man").second) command = "MANWIDTH=80 man --warnings -E UTF-8 -l ";
  else GTEST_SKIP() << "neither groff nor man is installed";
  // The warnings alone: what the page prints goes nowhere.
  const auto [out, ok] = RunCommand(command + PLIX_MANUAL + " 2>&1 >/dev/null");
  EXPECT_TRUE(ok);
  EXPECT_EQ(out, "");
}

}  // namespace

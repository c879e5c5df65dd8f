/*
 * Turns a key script written as text into host keys and feeds them to a running test machine.
 * KeysOf scans the text from left to right and builds the list, which PressKeys hands on in the
 * same order. An unknown name in braces fails the current test, but the keys around it are still
 * pressed.
 */
#pragma once
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_machine/test_machine.h"

namespace testing_support {

// Keys written as text: "{Left}", "{CtrlLeft}", "{F3}", "{Alt-B}" and the like for special
// keys, "^X" for Ctrl-X, any other character as typed.
inline std::vector<platform::HostKey> KeysOf(const std::string& text) {
  using platform::HostKey;
  using platform::HostKeyType;
  static const std::pair<const char*, HostKeyType> kNames[] = {
      {"Left", HostKeyType::Left},   {"Right", HostKeyType::Right}, {"Up", HostKeyType::Up},
      {"Down", HostKeyType::Down},   {"Home", HostKeyType::Home},   {"End", HostKeyType::End},
      {"PgUp", HostKeyType::PgUp},   {"PgDn", HostKeyType::PgDn},   {"Ins", HostKeyType::Insert},
      {"Del", HostKeyType::Delete},  {"Esc", HostKeyType::Escape},  {"Ret", HostKeyType::Enter},
      {"BS", HostKeyType::Backspace}, {"Tab", HostKeyType::Tab}};
  std::vector<HostKey> keys;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '^') {
      // The mask makes both cases equal: X (58h) and x (78h) give 18h. The increment consumes the
      // letter after the caret.
      keys.push_back(HostKey{HostKeyType::Char, static_cast<char32_t>(text[++i] & 0x1F)});
      continue;
    }
    if (text[i] != '{') {
      // Without the cast a byte above 7Fh could be negative and widen to a huge character code.
      keys.push_back(HostKey{HostKeyType::Char, static_cast<unsigned char>(text[i])});
      continue;
    }
    const std::size_t close = text.find('}', i);
    std::string name = text.substr(i + 1, close - i - 1);
    i = close;
    if (name.starts_with("Alt-")) {
      keys.push_back(platform::TestMachine::Alt(name[4]));
      continue;
    }
    if (name.size() > 1 && name[0] == 'F' && isdigit(static_cast<unsigned char>(name[1]))) {
      keys.push_back(platform::TestMachine::F(std::stoi(name.substr(1))));
      continue;
    }
    // "{CtrlLeft}" is looked up as "Left" and gets the ctrl flag afterwards, so the table needs no
    // Ctrl names.
    const bool ctrl = name.starts_with("Ctrl");
    if (ctrl) name.erase(0, 4);
    const auto* it = std::find_if(std::begin(kNames), std::end(kNames), [&](const auto& n) { return name == n.first; });
    EXPECT_NE(it, std::end(kNames)) << name;
    // EXPECT_NE records the failure without stopping, so the end iterator must be kept from the
    // dereference below.
    if (it == std::end(kNames)) continue;
    HostKey key{it->second};
    key.ctrl = ctrl;
    keys.push_back(key);
  }
  return keys;
}

// One key at a time, so that a lone ESC is never read together with the next key.
inline void PressKeys(platform::TestMachine& tm, const std::string& text) {
  for (const platform::HostKey& key : KeysOf(text)) tm.Press(key);
}

}  // namespace testing_support

// SPDX-License-Identifier: GPL-3.0-or-later
// A caller's string list for the exports that fill one.
#pragma once

#include <string>
#include <vector>

#include "linkwire.h"

struct TestStringList {
  std::vector<std::string> items;
  LW_StringList list{this, &Clear, &Add, &SetText};

  static void LW_CALL Clear(void* self) { static_cast<TestStringList*>(self)->items.clear(); }
  static void LW_CALL Add(void* self, const char* item) {
    static_cast<TestStringList*>(self)->items.emplace_back(item ? item : "");
  }
  // Lines split at CR, LF or CRLF; a final line break adds no empty item.
  static void LW_CALL SetText(void* self, const char* text) {
    auto& items = static_cast<TestStringList*>(self)->items;
    items.clear();
    std::string current;
    const std::string s = text ? text : "";
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\r' || s[i] == '\n') {
        items.push_back(current);
        current.clear();
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      } else {
        current += s[i];
      }
    }
    if (!current.empty()) items.push_back(current);
  }
};

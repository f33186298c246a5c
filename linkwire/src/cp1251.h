// SPDX-License-Identifier: MIT
// Windows-1251, the code page of every text that crosses the library's
// boundary. The library's own texts are written here in UTF-8 and converted
// once, when the type table and the result texts are built.
#pragma once

#include <string>
#include <string_view>

namespace linkwire {

// Characters without a Windows-1251 byte become '?'.
std::string Utf8ToCp1251(std::string_view utf8);
// Bytes without a character (0x98) become U+FFFD.
std::string Cp1251ToUtf8(std::string_view cp1251);

}  // namespace linkwire

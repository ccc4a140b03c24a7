#pragma once
// Log files, reports and e-mail carry Windows-1252 text; the program works in UTF-8.

#include <string>
#include <string_view>

// Characters without a Windows-1252 form become '?'.
std::string Utf8ToCp1252(std::string_view utf8);
std::string Cp1252ToUtf8(std::string_view cp1252);

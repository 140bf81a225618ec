#pragma once
// The about box's texts.
#include <string>

// The program's name and version, as the User-Agent header sends them.
std::string AboutVersionText();
// The product's web address, which the link label opens.
inline constexpr const char* kProductAddress = "https://dovra.example.org/";

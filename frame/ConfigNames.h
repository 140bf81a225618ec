#pragma once
// Checks for the names the user gives to servers, identities and folders.
// Each such name becomes an INI section or key, so it must not be able to
// reach into another section or key of the same file.
#include <string>
#include <string_view>

// The ten characters an alias or identity name never holds (it names files).
inline constexpr std::string_view kFileNameForbidden = "\\/:*?\"<>|,";

// True when the name can stand as an INI section or key as it is: no "[",
// "]", "=", CR, LF or NUL, no leading ";", and no blanks around it (the
// file would trim them away).
bool IsIniSafeName(std::string_view name);

// The message for an alias, identity or folder name that is not INI-safe;
// empty when it is. An alias is also refused when it is "Profiles" (any
// case), the section that lists the servers.
std::string AliasNameProblem(std::string_view alias);
std::string IdNameProblem(std::string_view name);
std::string FolderNameProblem(std::string_view name);

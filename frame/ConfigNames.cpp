/*
 * Decides whether a user-given name can stand in an INI file and words the refusal: each problem
 * function puts its own subject before the shared kIniRule.
 */
#include "frame/ConfigNames.h"

#include "model/TextUtils.h"
#include "platform/IniFile.h"
#include "platform/NameCheck.h"

namespace {

const char* const kIniRule = "may not contain \"[\", \"]\" or \"=\", nor start with \";\"";

} // namespace

bool IsIniSafeName(std::string_view name)
{
    // The empty name must be refused first, since front() and back() below need at least one
    // character.
    if (name.empty() || HasLineBreakOrNul(name))
        return false;
    if (name.front() == ';' || IsBlankOrControl(name.front()) || IsBlankOrControl(name.back()))
        return false;
    return name.find_first_of("[]=") == std::string_view::npos;
}

std::string AliasNameProblem(std::string_view alias)
{
    // Tested separately because "Profiles" would pass the INI check.
    if (SameTextAscii(alias, "Profiles"))
        return "An alias may not be called Profiles";
    if (!IsIniSafeName(alias))
        return std::string("An alias ") + kIniRule;
    return {};
}

std::string IdNameProblem(std::string_view name)
{
    if (!IsIniSafeName(name))
        return std::string("An ID name ") + kIniRule;
    return {};
}

std::string FolderNameProblem(std::string_view name)
{
    if (!IsIniSafeName(name))
        return std::string("A folder name ") + kIniRule;
    return {};
}

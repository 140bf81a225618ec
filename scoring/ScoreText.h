#pragma once
// Line handling shared by the score file and the kill list: both are plain
// text files (not INI files), read with LF, CR LF (or a lone CR) ending each
// line and written with CR LF.
#include <string>
#include <string_view>
#include <vector>

// The lines of a file's bytes; a last line without an ending counts, an
// ending at the very end adds no empty line.
std::vector<std::string> SplitLines(std::string_view Data);
// Each line followed by CR LF.
std::string JoinCrLf(const std::vector<std::string_view>& Lines);

// ASCII letters compared without regard to case.
bool StartsWithNoCase(std::string_view Text, std::string_view Prefix);

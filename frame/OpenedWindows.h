#pragma once
// [Opened] of Dovra.ini: the windows open at the last exit, in task-bar
// order ("S:alias", "F:folder", "Folders"), numbered from 1, with Count
// written only when there is at least one entry.
#include "frame/ChildIdentity.h"

#include <string>
#include <vector>

class IniFile;

class TOpenedWindows {
public:
    // The entries of the windows in task-bar order; windows that are not
    // recorded (articles windows of newsgroups, composers) give nothing.
    static std::vector<std::string> Build(const std::vector<TChildIdentity>& taskOrder);
    // Erases the section and writes the entries, in one save.
    static void Write(IniFile& ini, const std::vector<std::string>& entries);
    // Entries 1 to Count; empty values are kept out.
    static std::vector<std::string> Read(const IniFile& ini);
};

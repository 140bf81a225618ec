#pragma once
// What an articles window writes into its server's newsrc and folder file
// besides its own group's record: the numbers that cross-posts of its marks
// kill in other groups, and the dirty marks of the two files. The window
// holds this, never the groups window, so it may outlive that window.
#include <string_view>

class IServerNewsrc {
public:
    virtual ~IServerNewsrc() = default;

    // Appends a range text of article numbers (one number, or "a-b,c") to
    // the killed part of the subscribed group of that name.
    virtual void AddKilledRanges(std::string_view Group, std::string_view Numbers) = 0;
    // Tidies the killed parts that grew (after a Mark All).
    virtual void NormalizeKilledRanges() = 0;
    // The newsrc holds changes to save.
    virtual void NewsrcChanged() = 0;
    // The folder file holds changes to save (a group's storage mode).
    virtual void FoldersChanged() = 0;
};

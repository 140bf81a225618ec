#pragma once
// What the main window does once it is first shown, worked out without the
// window: the first server set up when there is none, the server named on
// the command line, the windows of [Opened] in order, the default server,
// the Outbox when it holds something unsent, and the start URL.
#include <cstdint>
#include <utility>
#include <string>
#include <vector>

class TArticle;

enum class TStartStepKind : uint8_t {
    NewServer,     // no profiles: the new-server command runs
    OpenServer,    // Profile: index in ProfileList
    OpenFolders,   // the folders window
    OpenFolder,    // Folder: index in FolderList
    CheckOutbox,   // open the Outbox window when it holds unsent messages
    OpenUrl,       // Url
};

struct TStartStep {
    TStartStep(TStartStepKind kind, int32_t index = -1, std::string url = {})
        : Kind(kind), Index(index), Url(std::move(url))
    {
    }
    TStartStepKind Kind;
    int32_t Index = -1; // profile or folder
    std::string Url;
    bool operator==(const TStartStep&) const = default;
};

struct TStartInput {
    std::vector<std::string> ProfileAliases; // ProfileList order
    std::vector<std::string> FolderNames;    // FolderList order
    std::vector<std::string> Opened;         // [Opened] entries
    std::string StartAlias;
    std::string StartUrl;
    int32_t DefaultProfile = -1;
};

class TStartPlan {
public:
    // The steps in order. A server is opened once even when the start
    // alias, [Opened] and the default all name it (the openers would only
    // activate it again, but a second activation reorders the task bar).
    // Unknown aliases and folders are skipped.
    static std::vector<TStartStep> Make(const TStartInput& in);
};

// A message the Outbox still has to mail or post: not deleted, and marked
// for mail without having been mailed, or for posting without having been
// posted.
bool IsUnsent(const TArticle& message);

// The main window's size when no placement is stored: most of the screen's
// free area, so the first windows inside get room for their bars, but never
// past that area.
struct TFrameSize {
    int32_t Width = 0, Height = 0;
    bool operator==(const TFrameSize&) const = default;
};
TFrameSize FirstStartSize(int32_t AvailWidth, int32_t AvailHeight);

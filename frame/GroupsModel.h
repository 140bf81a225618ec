#pragma once
// A server's groups as its groups window holds them, and the two files they
// come from: the newsrc (every known group, its subscription mark, read,
// killed and kept article numbers) and the subscription-folder file beside
// it (the folders of the subscribed view and each group's storage mode).
//
// Both files are rewritten through a temporary file and a rename; a backup,
// where one is kept, is the old file made before that. Servers list 100,000
// groups and more: reading, writing and matching names are linear passes
// with hash look-ups.
#include "model/GroupRecords.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One top-level entry of the subscribed view: a folder (owned, with its
// groups) or a subscribed group outside every folder.
struct TTreeItem {
    std::unique_ptr<TGrpCat> Folder;
    TGrpInfo* Group = nullptr;
};

std::string NewsrcBackupName(const std::string& newsrc);
// A ".newsrc" extension (any case) becomes ".nrc"; any other name gets
// ".nrc" appended.
std::string StandardNewsrcName(const std::string& newsrc);
std::string DovraRCBackupName(const std::string& dovrarc);

// What the model tells its groups window.
class IGroupsModelHost {
public:
    virtual ~IGroupsModelHost() = default;
    // NewsrcDirty changed: the Save Newsrc action follows it.
    virtual void NewsrcDirtyChanged(bool dirty) = 0;
    // Status text; empty means the window's default text.
    virtual void ShowStatus(const std::string& text) = 0;
    // The subscribed view is to be built again from Tree.
    virtual void SubscribedRowsChanged() = 0;
    // Reading the folder file added this group to AllGroups.
    virtual void GroupAdded(TGrpInfo& group) = 0;
};

class TGroupsModel {
public:
    // The host is not owned and outlives the model; nullptr where no window
    // shows it (tools, benchmarks).
    explicit TGroupsModel(IGroupsModelHost* host);
    ~TGroupsModel();
    TGroupsModel(const TGroupsModel&) = delete;
    TGroupsModel& operator=(const TGroupsModel&) = delete;

    // Every group of the server in newsrc order; owns them. After reading,
    // the subscribed ones come first.
    std::vector<std::unique_ptr<TGrpInfo>> AllGroups;
    // The subscribed groups, in tree order once the folder file is read.
    // Whoever changes it calls SubscribedChanged.
    std::vector<TGrpInfo*> Subscribed;
    std::vector<TTreeItem> Tree;
    bool NewsrcDirty = false;
    bool FoldersDirty = false;
    TProfile* Profile = nullptr;

    // Reads the profile's newsrc, then its folder file. A missing or empty
    // file whose backup is not empty is restored from it when the user agrees;
    // one that cannot be read is reported.
    void OpenServer(TProfile& profile);
    // Export false: the newsrc when NewsrcDirty, then the folder file when
    // FoldersDirty. Export true: the standard export only. Raises EFileError
    // when a file cannot be written, and in place of writing a file whose
    // last read failed (the folder file then; the newsrc, which everything
    // comes from, before anything is written); its dirty flag stays set.
    void SaveNewsRC(bool Export);
    // Rebuilds Tree and Subscribed from the folder file on disk. A file that
    // is there but cannot be read is reported.
    void ReloadDovraRC();
    // Appends a range text of article numbers to the killed part of the
    // first subscribed group of that exact name.
    void AddKilledRanges(std::string_view Group, std::string_view Numbers);
    // Tidies the killed part of every subscribed group whose part grew.
    void NormalizeKilledRanges();
    void SetNewsrcDirty(bool Value);
    void SubscribedChanged() { indexValid_ = false; }

    // The last read of the file failed (a missing file is no failure).
    bool NewsrcReadFailed() const { return newsrcReadFailed_; }
    bool FoldersReadFailed() const { return foldersReadFailed_; }

    std::string NewsrcPath() const;
    std::string DovraRCPath() const;

private:
    void ReadNewsrc();
    void WriteNewsrc(bool standard, const std::string& target);
    void WriteDovraRC();
    void NormalizeGroup(TGrpInfo& g, std::vector<std::string>& unreadable);
    TGrpInfo* FindSubscribed(std::string_view name);

    IGroupsModelHost* host_;
    bool newsrcReadFailed_ = false;
    bool foldersReadFailed_ = false;
    std::unordered_map<std::string_view, size_t> subscribedIndex_;
    bool indexValid_ = false;
};

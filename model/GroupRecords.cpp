/*
 * Packs a group's subscription state and storage mode into separate bit fields of one flag byte;
 * each setter clears its own field first and leaves the others alone. Record copies carry over
 * everything except the few members tied to the target, and the file-name and server comparisons
 * share one ASCII case folding.
 */
#include "model/GroupRecords.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

constexpr uint8_t kSubBits = 0x07;
constexpr uint8_t kStorageBits = 0x38;
constexpr uint8_t kNormalizeBit = 0x40;

char LowerAscii(char c)
{
    // Bytes outside A-Z pass unchanged, so non-ASCII text must match exactly, whatever the locale.
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

bool SameTextAscii(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

} // namespace

void TGrpInfo::Assign(const TGrpInfo& Source)
{
    TGrpCat* const category = Category;
    *this = Source;
    Category = category;
}

TSubState TGrpInfo::GetSubState() const
{
    // The lowest set bit wins, and a field with no bit set reads as gsNew.
    if (Flags & 0x01)
        return gsUnsubscribed;
    if (Flags & 0x02)
        return gsSubscribed;
    return gsNew;
}

TGrpInfo& TGrpInfo::SetSubState(TSubState State)
{
    const uint8_t bit = State == gsUnsubscribed ? 0x01 : State == gsSubscribed ? 0x02 : 0x04;
    Flags = uint8_t((Flags & ~kSubBits) | bit);
    return *this;
}

uint8_t TGrpInfo::GetStorageMode() const
{
    if (Flags & 0x08)
        return smNothing;
    if (Flags & 0x10)
        return smHeaders;
    if (Flags & 0x20)
        return smBodies;
    return smDefault;
}

TGrpInfo& TGrpInfo::SetStorageMode(uint8_t Mode)
{
    Flags = uint8_t(Flags & ~kStorageBits);
    // Modes 1 to 3 become bits 0x08, 0x10 and 0x20: smBodies gives 0x08 << 2.
    if (Mode >= smNothing && Mode <= smBodies)
        Flags = uint8_t(Flags | (0x08 << (Mode - 1)));
    return *this;
}

void TGrpInfo::SetNormalizePending(bool Value)
{
    Flags = Value ? uint8_t(Flags | kNormalizeBit) : uint8_t(Flags & ~kNormalizeBit);
}

namespace {

int32_t MaxOver(const std::vector<TGrpInfo*>& groups, int32_t TGrpInfo::*count)
{
    if (groups.empty())
        return 0;
    // Starting from the first count instead of 0 keeps -1 (unknown) when no group has a known
    // count; -1 and 5 give 5.
    int32_t m = groups.front()->*count;
    for (const TGrpInfo* g : groups)
        m = std::max(m, g->*count);
    return m;
}

} // namespace

int32_t TGrpCat::MaxUnread() const
{
    return MaxOver(Groups, &TGrpInfo::UnreadCount);
}

int32_t TGrpCat::MaxTotal() const
{
    return MaxOver(Groups, &TGrpInfo::TotalCount);
}

void TProfile::Assign(const TProfile& Source)
{
    // Set aside first, because the whole-record assignment overwrites both.
    std::string newsRC = std::move(NewsRC);
    std::string session = std::move(SessionPassword);
    *this = Source;
    NewsRC = std::move(newsRC);
    SessionPassword = std::move(session);
}

bool SameServer(const TProfile& A, const TProfile& B)
{
    return SameTextAscii(A.Host, B.Host) && A.UserName == B.UserName &&
           A.Password == B.Password && A.Port == B.Port;
}

void GetDovraRCFileName(const TProfile& Profile, std::string& FileName)
{
    const std::string& rc = Profile.NewsRC;
    // Stopping at separators too keeps a folder's dot from passing for an extension: "news.d/rc"
    // becomes "news.d/rc.Dovrarc".
    const size_t dot = rc.find_last_of("./\\");
    if (dot != std::string::npos && rc[dot] == '.' &&
        SameTextAscii(std::string_view(rc).substr(dot), ".newsrc"))
        FileName = rc.substr(0, dot) + ".Dovrarc";
    else
        FileName = rc + ".Dovrarc";
}

#pragma once
// The storage options dialog's logic over the group cache's state: which
// save option shows, whether the purge options show, and the day count.
#include <cstdint>

enum class TCacheSave : uint8_t { HeadersOnly, HeadersAndArticles, Nothing };
enum class TCacheOptionsResult : uint8_t { Cancel, Ok, Compact };

struct TCacheOptionsData {
    // in: the cache's mailbox
    bool HasDeadSpace = false;
    bool SaveNothing = false;
    bool BodiesStored = false;
    int32_t PurgeDays = 0;
    // out
    TCacheSave Save = TCacheSave::HeadersOnly;
    bool PurgeSome = false; // "Purge after" the day count
    int32_t Days = 7;       // 1 .. 30
};

class TCacheOptionsModel {
public:
    // The choices as the dialog shows them first.
    explicit TCacheOptionsModel(TCacheOptionsData& Data);

    TCacheOptionsData& Data() { return d_; }
    bool CompactEnabled() const { return d_.HasDeadSpace; }
    bool PurgeVisible() const { return d_.Save != TCacheSave::Nothing; }
    bool DaysEnabled() const { return d_.PurgeSome; }

    void SaveChosen(TCacheSave Save) { d_.Save = Save; }
    void PurgeChosen(bool Some) { d_.PurgeSome = Some; }
    void DaysChanged(int32_t Days);

private:
    TCacheOptionsData& d_;
};

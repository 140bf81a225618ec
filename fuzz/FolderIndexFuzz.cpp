// A local folder as found on disk: its index and its mailbox, validated
// (and rebuilt when the index is behind), loaded, the texts read, a flag
// word written in place, and compacted.
#include "StoreFuzzSupport.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size))
        return 0;
    UseMessageParserForRebuilds();
    TFuzzInput in(data, size);
    uint8_t flags = in.Byte();
    TFolderInfo info;
    info.Name = "Fuzz";
    info.Kind = TMailboxKind(mkFolder + flags % 3); // folder, outbox, sent
    if (flags & 0x80)
        info.Kind = mkQueue;
    std::string_view index = in.Piece();
    std::string_view box = in.Rest();
    info.FileName = FuzzFile("folder.mbx", box);
    FuzzFile(info.Kind == mkQueue ? "folder.qdr" : "folder.hdr", index);
    TFolder folder(info);
    TArticleList list;
    if (!folder.LoadIndex(list))
        return 0;
    ReadEveryBody(folder, list, size_t(std::max<int64_t>(int64_t(box.size()), 0)) + (1u << 20));
    if (!list.empty() && (flags & 8)) {
        list.front()->Flags ^= 1;
        folder.SaveFlags(*list.front());
    }
    if (flags & 16) {
        folder.Dirty = true;
        folder.Compact(list);
    }
    RemoveFuzzFile("folder.qdr");
    RemoveFuzzFile("folder.hdr");
    return 0;
}

// A mailbox without its index, rebuilt through the message parser's header
// reader, then loaded: every record must point at a text of the mailbox.
#include "StoreFuzzSupport.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size))
        return 0;
    UseMessageParserForRebuilds();
    std::string_view box(reinterpret_cast<const char*>(data), size);
    TFolderInfo info{"Fuzz", FuzzFile("rebuild.mbx", box), mkFolder};
    RemoveFuzzFile("rebuild.hdr");
    TFolder folder(info); // no index: rebuilt from the mailbox
    TArticleList list;
    if (!folder.LoadIndex(list))
        return 0;
    for (const auto& a : list)
        if (a->BodyOffset >= 0 && uint64_t(a->BodyOffset) >= box.size())
            std::abort(); // a record pointing outside the mailbox
    ReadEveryBody(folder, list, box.size());
    if (!folder.RebuildIndex())
        return 0;
    TArticleList again;
    folder.LoadIndex(again);
    if (again.size() != list.size())
        std::abort(); // a second rebuild finds other messages
    return 0;
}

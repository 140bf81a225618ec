// A group cache as found on disk: its index (header, records with their
// counted strings) and its mailbox, loaded for a group whose range comes
// from the input or from the index, the texts read, then saved and loaded
// again.
#include "StoreFuzzSupport.h"

#include "model/BitSet.h"
#include "model/CacheBox.h"

namespace {

struct TLoad {
    TArticleList List;
    TBitSet Present, Read, Kept, Killed;
    int32_t MaxNumber = 0;
    bool Run(TCacheBox& cache, TGrpInfo& group)
    {
        return cache.LoadIndex(List, group, Present, Read, Kept, Killed, false, nullptr, MaxNumber);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size))
        return 0;
    TFuzzInput in(data, size);
    uint8_t flags = in.Byte();
    TGrpInfo group;
    group.Name = "alt.test";
    if (flags & 1) { // a known range, else the index's own
        group.Low = int32_t(in.U32() % 100000);
        group.High = group.Low + int32_t(in.U32() % 100000);
    }
    std::string_view index = in.Piece();
    std::string_view box = in.Rest();
    std::string boxPath = FuzzFile("cache.mbx", box);
    FuzzFile("cache.hdr", index);
    TCacheBox cache(boxPath, &group);
    cache.BodiesStored = flags & 2;
    TLoad load;
    bool loaded = load.Run(cache, group);
    for (const auto& a : load.List)
        if (a->Number < group.Low || a->Number > group.High)
            std::abort(); // an article outside the group's range
    ReadEveryBody(cache, load.List, box.size());
    if (loaded && (flags & 4)) {
        cache.Dirty = true;
        if (cache.SaveIndex(load.List, flags & 8)) {
            TGrpInfo again = group;
            TLoad second;
            TCacheBox reopened(boxPath, &again);
            reopened.BodiesStored = cache.BodiesStored;
            if (!second.Run(reopened, again))
                std::abort(); // a saved index that does not load
        }
    }
    return 0;
}

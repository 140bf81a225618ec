/*
 * Derives the dialog's first choices from the mailbox state and writes them into the caller's own
 * data, which must outlive the model.
 */
#include "dialogs/CacheOptionsModel.h"

#include <algorithm>

TCacheOptionsModel::TCacheOptionsModel(TCacheOptionsData& Data) : d_(Data)
{
    d_.Save = d_.SaveNothing    ? TCacheSave::Nothing
              : d_.BodiesStored ? TCacheSave::HeadersAndArticles
                                : TCacheSave::HeadersOnly;
    // PurgeDays 0 leaves Days alone; 45 shows as 30.
    d_.PurgeSome = d_.PurgeDays >= 1;
    if (d_.PurgeSome)
        d_.Days = std::clamp(d_.PurgeDays, 1, 30);
}

void TCacheOptionsModel::DaysChanged(int32_t Days)
{
    d_.Days = std::clamp(Days, 1, 30);
}

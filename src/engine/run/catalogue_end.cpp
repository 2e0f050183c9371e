// The run's end of the mods screen's catalogue fetches, as the catalogue gives it.
#include "engine/run/run_records.h"
#include "mods/catalogue/catalogue_fetch.h"

namespace engine {

const CatalogueEnd& catalogueEnd() {
    static const CatalogueEnd end{
        mods::cancelCatalogueFetch,
        [](CatalogueFetch& fetch) {
            if (mods::FetchResult* shared = fetch.shared) {
                fetch.shared = nullptr;
                mods::releaseFetchResult(shared);
            }
        },
    };
    return end;
}

}  // namespace engine

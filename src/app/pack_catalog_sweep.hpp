#pragma once
// The start-up clean-up of the catalog packs no pack source can name.

namespace varuno::app {

class Core;

// The catalog packs an earlier run left: the stores of sources start empty, so nothing can name
// them. Listed now, removed on the blocking pool; a failure is passed over and never holds up
// the start.
void sweep_catalog_packs(Core& core);

}  // namespace varuno::app

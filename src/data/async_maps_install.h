// Plugs the data structures' maps into the async requests below them: the result maps of
// requests and dialogs are ds_maps.
#pragma once

void AsyncMaps_Install();

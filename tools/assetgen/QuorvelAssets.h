#pragma once

// Registers the generated pictures (":/icons/<IconName>.png", ":/images/<name>.png"). Resources compiled
// into a static library are not registered on their own: call this once at start-up, before any is loaded.
void quorvelInitAssets();

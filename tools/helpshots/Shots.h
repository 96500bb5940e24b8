#pragma once

#include <vector>

namespace helpshots {

class ShotSession;

// One picture of the manual: its file under images/, what it shows, and how the windows get there.
struct Shot {
    const char* file;
    const char* shows;
    void (*take)(ShotSession& session);
};

// The pictures in the order they are taken. Each starts from the state the one before left the program in
// (the same main window throughout), so a new window goes where the jobs it needs are on the list.
const std::vector<Shot>& shots();

} // namespace helpshots

#pragma once

// The program entry: one copy at a time, the windows, the splash, the message loop.
int runQuorvel(int argc, char** argv);

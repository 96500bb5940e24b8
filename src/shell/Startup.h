#pragma once

class QApplication;

// The program entry: one copy at a time, the windows, the splash, the message loop.
int runQuorvel(int argc, char** argv);

// The program's style, colours and style sheet.
void applyLook(QApplication& app);

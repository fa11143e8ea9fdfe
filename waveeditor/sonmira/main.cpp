// The wave editor: its entry runs on the window layer's start.
#include "platform/winmain.h"
#include "sonmira/sonmira.h"

int main(int argc, char** argv) { return PfWinMain(argc, argv, EditorWinMain); }

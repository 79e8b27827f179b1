// vorlance-server: the game's online service. See ServerMain.cpp for its options and
// the README for running it behind a reverse proxy.

#include "server/ReplayVerifier.h"
#include "server/ServerMain.h"

int main(int argc, char** argv) { return vl::server::serverMain(argc, argv, vl::server::makeReplayVerifier); }

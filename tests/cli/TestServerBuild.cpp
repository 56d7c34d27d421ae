// The firmware sources' HTTPS test server, built into this suite as well.
#include "sources/TestServer.cpp"

// The firmware sources' test authority, trusted for this suite's HTTPS cases on Windows as well.
#include "sources/WindowsTestAuthority.cpp"

#pragma once

namespace zentor::testing
{

/** The port names of a simulated TarvexK7, as a real unit names them: in normal mode, and in its
    boot-loader. */
inline constexpr const char* kUnitPort = "TARVEX K7 Kestrin Vale";
inline constexpr const char* kBootloaderPort = "Zentor firmware upgrade";

} // namespace zentor::testing

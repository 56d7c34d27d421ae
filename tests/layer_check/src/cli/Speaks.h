#pragma once

#include "../device/WireProtocol.h"

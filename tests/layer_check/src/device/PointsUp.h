#pragma once

#include "../cli/Speaks.h"
